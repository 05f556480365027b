// Platform socket addresses from and to ZSocketAddress.
#pragma once

#include "ZSocketAddress.h"

#include <sys/socket.h>

// False (and nothing written) for a kind other than 4 or 6.
bool ZSockaddrFrom(const ZSocketAddress& address, sockaddr_storage* out, socklen_t* length);
// False for a family other than AF_INET and AF_INET6.
bool ZSockaddrTo(const sockaddr* in, ZSocketAddress* out);
