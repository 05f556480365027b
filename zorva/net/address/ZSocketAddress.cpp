/*
 * Builds address values in the caller's storage, compares them and frees lists of them. Any and
 * Parse clear the whole value first, so a refused text leaves kind 0 and unused address bytes stay
 * zero.
 */
#include "ZSocketAddress.h"

#include "ZAlloc.h"
#include "ZIpLiteral.h"

#include <cstring>

ZSocketAddress* ZSocketAddress::Clear(ZSocketAddress* a) {
    memset(a, 0, sizeof *a);
    return a;
}

ZSocketAddress* ZSocketAddress::Any(ZSocketAddress* out, bool ipv6, uint16_t port) {
    Clear(out);
    out->kind = ipv6 ? 6 : 4;
    out->port = port;
    return out;
}

ZSocketAddress* ZSocketAddress::Parse(ZSocketAddress* out, const char* text, uint16_t port) {
    Clear(out);
    if (!text) return out;
    const char* p = text;
    bool bracketed = *p == '[';
    if (bracketed) ++p;
    char copy[kMaxLiteral + 1];
    int32_t n = 0;
    // Stops after 63 characters, so a longer literal leaves p on a character that the checks below
    // refuse. From "[fe80::1%3]" it copies "fe80::1"; the zone is then skipped up to the bracket.
    while (*p && *p != ']' && *p != '%' && n < kMaxLiteral)
        copy[n++] = *p++;
    copy[n] = 0;
    if (*p == '%') {
        while (*p && *p != ']')
            ++p;
    }
    if (bracketed) {
        if (*p != ']') return out;
        ++p;
    } else if (*p == ']') {
        return out;
    }
    if (*p || n == 0) return out;
    uint8_t kind = ZIpLiteralToBytes(copy, out->address);
    if (kind == 0) return Clear(out);
    out->kind = kind;
    out->port = port;
    return out;
}

bool ZSocketAddress::Equal(const ZSocketAddress& a, const ZSocketAddress& b) {
    // Two values of kind 0 are not equal, so a failed parse matches nothing.
    if (a.kind == 0 || a.kind != b.kind) return false;
    return memcmp(a.address, b.address, a.kind == 4 ? 4 : 16) == 0;
}

const uint8_t* ZSocketAddress::Ipv6Bytes(const ZSocketAddress& a) {
    return a.kind == 6 ? a.address : nullptr;
}

void ZSocketAddressList::Free(ZSocketAddressList* list) {
    while (list) {
        // Read before the free, as the node is gone afterwards.
        ZSocketAddressList* next = list->next;
        ZFree(list);
        list = next;
    }
}
