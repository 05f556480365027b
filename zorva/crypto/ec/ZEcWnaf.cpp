#include "ZEcWnaf.h"

namespace {

// w bits of k from bit `pos`, zeros past the end.
uint32_t WindowAt(const uint32_t* k, int bits, int pos, int w) {
    uint32_t out = 0;
    for (int i = 0; i < w && pos + i < bits; ++i)
        out |= ((k[(pos + i) / 32] >> ((pos + i) % 32)) & 1) << i;
    return out;
}

} // namespace

int ZEcWnaf(int8_t* digits, const uint32_t* k, int bits, int w) {
    for (int i = 0; i < bits + w; ++i)
        digits[i] = 0;
    // carry: the 1 a negative digit borrowed from the positions above it.
    uint32_t carry = 0;
    int pos = 0, length = 0;
    while (pos < bits || carry) {
        uint32_t bit = pos < bits ? (k[pos / 32] >> (pos % 32)) & 1 : 0;
        if (bit == carry) {
            ++pos;
            continue;
        }
        int32_t window = (int32_t)(WindowAt(k, bits, pos, w) + carry);
        carry = (uint32_t)(window >> (w - 1)) & 1;
        digits[pos] = (int8_t)(window - (int32_t)(carry << w));
        length = pos + 1;
        pos += w;
    }
    return length;
}
