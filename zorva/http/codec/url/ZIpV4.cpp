// Dotted-quad IPv4 literals.
#include "ZIp.h"

#include "ZString.h"

namespace ZIp {

bool ParseV4Data(const char* s, int32_t n, uint32_t* out) {
    if (!s || n <= 0) return false;
    uint32_t value = 0;
    int32_t at = 0;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            if (at >= n || s[at] != '.') return false;
            at++;
        }
        uint32_t octet = 0;
        int32_t digits = 0;
        // Stops after a fourth digit, so octet stays at most 9999 and cannot overflow; the digit
        // count then refuses the part.
        while (at < n && s[at] >= '0' && s[at] <= '9' && digits < 4) {
            octet = octet * 10 + uint32_t(s[at++] - '0');
            digits++;
        }
        if (digits == 0 || digits > 3 || octet > 255) return false;
        value |= octet << (8 * part);
    }
    if (at != n) return false;
    if (out) *out = value;
    return true;
}

uint32_t ParseV4(const char* text) {
    uint32_t value = 0;
    return text && ParseV4Data(text, ZString::StrLen(text), &value) ? value : 0;
}

bool IsV4Literal(const char* text) {
    return text && ParseV4Data(text, ZString::StrLen(text), nullptr);
}

} // namespace ZIp
