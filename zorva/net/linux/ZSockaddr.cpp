/*
 * Converts addresses between ZSocketAddress and the platform's structures. Ports are swapped
 * between host and network order, while address bytes are in network order on both sides and are
 * copied as they are.
 */
#include "ZSockaddr.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

bool ZSockaddrFrom(const ZSocketAddress& a, sockaddr_storage* out, socklen_t* length) {
    // Also leaves the IPv6 flow information and scope id at 0, since ZSocketAddress has no field
    // for them.
    memset(out, 0, sizeof *out);
    if (a.kind == 4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(out);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(a.port);
        memcpy(&v4->sin_addr, a.address, 4);
        *length = sizeof(sockaddr_in);
        return true;
    }
    if (a.kind == 6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(a.port);
        memcpy(&v6->sin6_addr, a.address, 16);
        *length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// No length is passed, so the caller must supply a structure as large as its family needs. On
// false, out is left cleared.
bool ZSockaddrTo(const sockaddr* in, ZSocketAddress* out) {
    ZSocketAddress::Clear(out);
    if (in->sa_family == AF_INET) {
        auto* v4 = reinterpret_cast<const sockaddr_in*>(in);
        out->kind = 4;
        out->port = ntohs(v4->sin_port);
        memcpy(out->address, &v4->sin_addr, 4);
        return true;
    }
    if (in->sa_family == AF_INET6) {
        auto* v6 = reinterpret_cast<const sockaddr_in6*>(in);
        out->kind = 6;
        out->port = ntohs(v6->sin6_port);
        memcpy(out->address, &v6->sin6_addr, 16);
        return true;
    }
    return false;
}
