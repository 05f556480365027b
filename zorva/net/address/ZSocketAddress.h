// ZSocketAddress: an IP address and port as a plain value, copied freely.
// The kind is 0 for none (empty or failed), 4 for IPv4, 6 for IPv6; the
// port is in host order; the address bytes are in network order, an IPv4
// address in the first 4 with the rest zero.
//
// ZSocketAddressList: addresses in the order the system resolver returned
// them, one heap node each.
#pragma once

#include <cstdint>

struct ZSocketAddress {
    uint8_t kind;
    uint16_t port;
    uint8_t address[16];

    // Kind 0, port 0, zero bytes; returns the address.
    static ZSocketAddress* Clear(ZSocketAddress* address);
    // The unspecified address of the family (0.0.0.0 or ::) with the port.
    static ZSocketAddress* Any(ZSocketAddress* out, bool ipv6, uint16_t port);
    // The IP literal in the text with the port, or kind 0 when the text is
    // not one. Accepted: dotted IPv4, IPv6 (mapped forms included), either
    // in brackets ("[2001:db8::1]"), with a zone ("fe80::1%3") that is
    // ignored. Refused: a lone bracket, anything after "]", and literals
    // longer than 63 characters.
    static ZSocketAddress* Parse(ZSocketAddress* out, const char* text, uint16_t port);
    // Same non-zero kind and address bytes; ports are not compared.
    static bool Equal(const ZSocketAddress& a, const ZSocketAddress& b);
    // The 16 address bytes of an IPv6 address, null otherwise.
    static const uint8_t* Ipv6Bytes(const ZSocketAddress& address);

    static constexpr int32_t kMaxLiteral = 63;
};

struct ZSocketAddressList {
    ZSocketAddress address;
    ZSocketAddressList* next;

    // Frees every node; null allowed.
    static void Free(ZSocketAddressList* list);
};
