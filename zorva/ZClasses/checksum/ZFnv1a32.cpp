/*
 * Hashes the bytes strictly in order, since each step needs the previous h, four per pass and then
 * the last zero to three.
 */
#include "ZChecksum.h"

uint32_t ZFnv1a32(const void* data, int32_t length) {
    constexpr uint32_t kBasis = 0x811c9dc5u, kPrime = 16777619u;
    if (length < 0 || (!data && length > 0)) return 0;
    auto p = static_cast<const uint8_t*>(data);
    uint32_t h = kBasis;
    int32_t i = 0;
    // Comparing length - i cannot overflow, whereas i + 4 could when length is near INT32_MAX.
    for (; length - i >= 4; i += 4) {
        h = (h ^ p[i]) * kPrime;
        h = (h ^ p[i + 1]) * kPrime;
        h = (h ^ p[i + 2]) * kPrime;
        h = (h ^ p[i + 3]) * kPrime;
    }
    for (; i < length; i++)
        h = (h ^ p[i]) * kPrime;
    return h;
}
