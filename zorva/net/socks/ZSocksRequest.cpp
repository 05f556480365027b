// The SOCKS requests, byte by byte.
#include "ZSocketAddress.h"
#include "ZSocksHandshake.h"

#include <cstring>

namespace {

// Writes the SOCKS4, SOCKS4a and SOCKS5 requests into buffers supplied by the caller and returns
// their length, with 0 meaning that a field does not fit the protocol. The output size is not
// checked, so the buffers must have the kZSocks...Max... sizes of the header. Text is measured
// with strnlen up to 256, which is enough to tell an allowed 255 bytes from too many. The dotted
// IPv4 parser also decides whether a SOCKS5 host goes out as an address or as a name.
int32_t PutText(uint8_t* out, const char* text, size_t length) {
    memcpy(out, text, length);
    out[length] = 0;
    return int32_t(length) + 1;
}

} // namespace

bool ZSocksDottedIpv4(const char* text, uint8_t out[4]) {
    if (!text) return false;
    const char* p = text;
    for (int32_t part = 0; part < 4; ++part) {
        // Short text such as "1.2.3" stops here: the terminating zero is not a full stop, and
        // nothing behind it is read.
        if (part > 0 && *p++ != '.') return false;
        if (*p < '0' || *p > '9') return false;
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + uint32_t(*p++ - '0');
            // Tested after each digit, so value never exceeds 2559 (255 * 10 + 9) and a long run
            // of digits cannot overflow it.
            if (value > 255) return false;
        }
        out[part] = uint8_t(value);
    }
    return *p == 0;
}

int32_t ZSocks4BuildRequest(uint8_t* out, const char* host, uint16_t port, const uint8_t* ipv4,
                            const char* userId) {
    size_t userLength = userId ? strnlen(userId, 256) : 0;
    size_t hostLength = host ? strnlen(host, 256) : 0;
    if (userLength > 255 || (!ipv4 && (hostLength == 0 || hostLength > 255))) return 0;
    static const uint8_t kSocks4aAddress[4] = {0, 0, 0, 1};
    out[0] = 0x04;
    out[1] = 0x01;
    // High byte first: port 1080 (0x0438) becomes 04 38.
    out[2] = uint8_t(port >> 8);
    out[3] = uint8_t(port);
    memcpy(out + 4, ipv4 ? ipv4 : kSocks4aAddress, 4);
    // An empty user id still adds its zero byte. For SOCKS4a with host "a.b" and no user id the
    // length is 8 + 1 + 4 = 13.
    int32_t n = 8 + PutText(out + 8, userId ? userId : "", userLength);
    if (!ipv4) n += PutText(out + n, host, hostLength);
    return n;
}

int32_t ZSocks5BuildConnect(uint8_t* out, const char* host, uint16_t port) {
    out[0] = 0x05;
    out[1] = 0x01;
    out[2] = 0x00;
    int32_t n;
    ZSocketAddress six;
    // The parser writes straight into the address field; what a failed parse leaves there is
    // overwritten by the branches below.
    if (ZSocksDottedIpv4(host, out + 4)) {
        out[3] = 0x01;
        n = 8;
    } else if (ZSocketAddress::Parse(&six, host, 0)->kind == 6) {
        out[3] = 0x04;
        memcpy(out + 4, six.address, 16);
        n = 20;
    } else {
        size_t length = strnlen(host, 256);
        if (length == 0 || length > 255) return 0;
        out[3] = 0x03;
        // A name is preceded by its length and has no terminator: 11 bytes of name give 5 + 11 + 2
        // = 18 in all.
        out[4] = uint8_t(length);
        memcpy(out + 5, host, length);
        n = 5 + int32_t(length);
    }
    out[n] = uint8_t(port >> 8);
    out[n + 1] = uint8_t(port);
    return n + 2;
}

int32_t ZSocks5BuildLogin(uint8_t* out, const char* username, const char* password) {
    size_t u = username ? strnlen(username, 256) : 0;
    size_t p = password ? strnlen(password, 256) : 0;
    if (u == 0 || u > 255 || p == 0 || p > 255) return 0;
    out[0] = 0x01;
    out[1] = uint8_t(u);
    memcpy(out + 2, username, u);
    out[2 + u] = uint8_t(p);
    memcpy(out + 3 + u, password, p);
    return int32_t(3 + u + p);
}

bool ZSocks5OffersLogin(const ZSocks5Login& login) {
    return login.username && (login.username[0] || (login.password && login.password[0]));
}
