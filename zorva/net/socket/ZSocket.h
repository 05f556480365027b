// The thin layer between the asynchronous transport and the platform's
// sockets. Sockets are plain descriptors (-1: none), created non-inheritable
// (close-on-exec). Every call reports failure by its result and records the
// mapped error for ZNetLastError at once.
#pragma once

#include <cstdint>

#include "ZNetError.h"
#include "ZSocketAddress.h"

using ZSocketHandle = int32_t;
constexpr ZSocketHandle kZInvalidSocket = -1;

enum ZSocketType : int32_t {
    kZSocketStream = 0,   // TCP
    kZSocketDatagram = 1, // UDP
    kZSocketRaw = 2,      // ICMP (needs privileges)
};

// Nothing to start on this platform; kept so that callers read as on the
// others. Always true.
bool ZSocketStartup();

// -1 on failure.
ZSocketHandle ZSocketCreate(bool ipv6, ZSocketType type);
bool ZSocketSetNonBlocking(ZSocketHandle socket, bool on);
bool ZSocketSetNoDelay(ZSocketHandle socket, bool on);
// The socket reports itself readable only once `bytes` (at least 1) are
// queued, or at the end of the stream or an error. Lowering the mark wakes
// a watch at once when enough bytes are already there.
bool ZSocketSetReadLowWater(ZSocketHandle socket, int32_t bytes);
// Kind 4 or 6 only; any other kind fails without a system call.
bool ZSocketBind(ZSocketHandle socket, const ZSocketAddress& address);
// True only when the connect completed at once. On a non-blocking socket a
// connect in progress gives false with kZNetErrWouldBlock as last error.
bool ZSocketConnect(ZSocketHandle socket, const ZSocketAddress& address);
// The pending error (a positive platform number, 0 for none), or -1 when it
// cannot be read.
int32_t ZSocketGetError(ZSocketHandle socket);
// The platform's result: bytes moved, 0 at end of stream (receive), -1 on
// failure. A negative length counts as 0x7fffffff. Sends never raise a
// signal for a closed peer.
int32_t ZSocketRecv(ZSocketHandle socket, void* buffer, int32_t length);
int32_t ZSocketSend(ZSocketHandle socket, const void* data, int32_t length);
// Null socket ignored.
void ZSocketClose(ZSocketHandle socket);

// Whether the machine has a route to the IPv6 internet: a UDP socket is
// connected (which sends nothing) to a well-known public IPv6 resolver.
bool ZNetHasIpv6Route();
