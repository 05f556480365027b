/*
 * Cuts back-to-back DER certificates into ranges that point into the input, reading only each
 * outer SEQUENCE header. On -1 the arrays may already hold earlier entries.
 */
#include "ZX509.h"

namespace ZX509 {

int32_t SplitDerList(const uint8_t* data, int32_t length, const uint8_t** certs, int32_t* lengths,
                     int32_t capacity) {
    constexpr int32_t kMaxCerts = 16;
    if (!data || length < 1 || length > 65536 || !certs || !lengths || capacity <= 0) return -1;
    int32_t pos = 0, count = 0;
    while (pos < length) {
        int32_t left = length - pos;
        const uint8_t* p = data + pos;
        if (left < 2 || p[0] != 0x30) return -1;
        int32_t header, content;
        if (p[1] < 0x80) {
            if (p[1] == 0) return -1;
            header = 2;
            content = p[1];
        } else {
            int32_t n = p[1] & 0x7F;
            // Only the shortest length form passes: no leading zero byte, and no long form below
            // 128. For 30 82 03 10, n is 2, content 784 and the range 788 bytes.
            if (n < 1 || n > 3 || left < 2 + n || p[2] == 0) return -1;
            content = 0;
            for (int32_t i = 0; i < n; i++)
                content = (content << 8) | p[2 + i];
            if (content < 128) return -1;
            header = 2 + n;
        }
        // Keeps pos from passing length, so the loop ends exactly at the end of the input.
        if (content > left - header) return -1;
        if (count >= capacity || count >= kMaxCerts) return -1;
        certs[count] = p;
        lengths[count] = header + content;
        count++;
        pos += header + content;
    }
    return count;
}

} // namespace ZX509
