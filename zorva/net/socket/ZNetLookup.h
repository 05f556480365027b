// Blocking name lookups through the system resolver. They may take seconds:
// called only on the resolver's worker thread (or in tests).
#pragma once

#include <cstdint>

#include "ZSocketAddress.h"

// Addresses of the host with the port, in the resolver's order; family
// filter 4, 6 or 0 for any. Null on failure or without results (the last
// error is then kZNetErrHostNotFound for an unknown name).
ZSocketAddressList* ZNetGetAddrInfo(const char* host, uint16_t port, int32_t family);
// The host name (nameRequired) or numeric text of an address into buffer,
// cut to length - 1 bytes; true when at least one byte was written.
bool ZNetGetNameInfo(const ZSocketAddress& address, char* buffer, int32_t length,
                     bool nameRequired);
