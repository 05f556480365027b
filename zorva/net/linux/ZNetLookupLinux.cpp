// getaddrinfo and getnameinfo; their EAI_ failures are recorded as errors
// of this layer ("host not found" for the name failures).
#include "ZAlloc.h"
#include "ZNetLastErrorSlot.h"
#include "ZNetLookup.h"
#include "ZSockaddr.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace {

// Must run straight after the failed call: for EAI_SYSTEM the reason is in errno, which a later
// call may change.
void RecordLookupFailure(int code) {
    switch (code) {
    case EAI_NONAME:
    case EAI_AGAIN:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        ZNetSetLastError(kZNetErrHostNotFound);
        return;
    case EAI_MEMORY:
        ZNetSetLastError(kZNetErrNoMemory);
        return;
    case EAI_FAMILY:
    case EAI_BADFLAGS:
        ZNetSetLastError(kZNetErrInvalidArgument);
        return;
    case EAI_SYSTEM:
        ZNetSetLastError(ZNetErrorFromCode(errno));
        return;
    default:
        ZNetSetLastError(kZNetErrOther);
    }
}

// A filter other than 4 or 6 asks for both families.
int FamilyOf(int32_t filter) {
    return filter == 4 ? AF_INET : filter == 6 ? AF_INET6 : AF_UNSPEC;
}

} // namespace

// The caller owns the returned list and frees it with ZSocketAddressList::Free. Null means
// failure, with the reason in the thread's last error.
ZSocketAddressList* ZNetGetAddrInfo(const char* host, uint16_t port, int32_t family) {
    if (!host) {
        ZNetSetLastError(kZNetErrInvalidArgument);
        return nullptr;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = FamilyOf(family);
    // Without a socket type, getaddrinfo would return each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int code = getaddrinfo(host, nullptr, &hints, &found);
    if (code != 0) {
        RecordLookupFailure(code);
        return nullptr;
    }
    ZSocketAddressList* head = nullptr;
    // Points at the link to fill next: head at first, then the last node's next. This keeps the
    // resolver's order with no special case for the first node.
    ZSocketAddressList** tail = &head;
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        ZSocketAddress address;
        if (!ai->ai_addr || !ZSockaddrTo(ai->ai_addr, &address)) continue;
        auto* node = static_cast<ZSocketAddressList*>(ZMalloc(sizeof(ZSocketAddressList)));
        if (!node) {
            // A partial list is not returned; both it and the system's list are freed here.
            ZSocketAddressList::Free(head);
            freeaddrinfo(found);
            ZNetSetLastError(kZNetErrNoMemory);
            return nullptr;
        }
        // No service was passed to getaddrinfo, so the caller's port is filled in here.
        address.port = port;
        *node = ZSocketAddressList{address, nullptr};
        *tail = node;
        tail = &node->next;
    }
    freeaddrinfo(found);
    // A lookup that succeeded but gave no IPv4 or IPv6 address counts as not found.
    if (!head) ZNetSetLastError(kZNetErrHostNotFound);
    return head;
}

// Without nameRequired, getnameinfo gives the numeric address when there is no name. A null buffer
// or a length below 1 returns false and records no error.
bool ZNetGetNameInfo(const ZSocketAddress& address, char* buffer, int32_t length,
                     bool nameRequired) {
    if (!buffer || length <= 0) return false;
    buffer[0] = 0;
    sockaddr_storage sa;
    socklen_t saLength;
    if (!ZSockaddrFrom(address, &sa, &saLength)) {
        ZNetSetLastError(kZNetErrInvalidArgument);
        return false;
    }
    char host[1025];
    int code = getnameinfo(reinterpret_cast<sockaddr*>(&sa), saLength, host, sizeof host, nullptr,
                           0, nameRequired ? NI_NAMEREQD : 0);
    if (code != 0) {
        RecordLookupFailure(code);
        return false;
    }
    size_t n = strnlen(host, sizeof host - 1);
    // Longer names are cut to leave room for the terminator: with length 8, "localhost" becomes
    // "localho".
    if (n > size_t(length - 1)) n = size_t(length - 1);
    memcpy(buffer, host, n);
    buffer[n] = 0;
    return n > 0;
}
