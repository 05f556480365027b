// The client side of the connection tests: a ZTlsConnection over a fresh
// TCP stream, put through the test seam into the state a completed
// handshake leaves, and the application keys both sides share.
#pragma once

#include "ZTls13.h"

#include <cstdint>

class ZEventLoop;
class ZTcpStream;
class ZTlsConnection;

namespace ztest {

// Inside a coroutine on `loop`: a stream connected to 127.0.0.1:port (owned
// by the caller), or null when the TCP connect failed.
ZTcpStream* ConnectLoopback(ZEventLoop* loop, uint16_t port);
// Application keys of `suite` from seeded random secrets.
ZTls13Epoch TestApplicationKeys(uint16_t suite, uint32_t seed);
// Inside a coroutine on `loop`: connects to 127.0.0.1:port and returns a
// connection (owned by the caller, `delete` it) holding the stream and the
// keys; null when the TCP connect failed.
ZTlsConnection* ConnectWithKeys(ZEventLoop* loop, uint16_t port, uint16_t suite,
                                const ZTls13Epoch& keys);

} // namespace ztest
