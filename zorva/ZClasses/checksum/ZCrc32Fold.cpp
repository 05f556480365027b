// CRC-32 by folding 128-bit lanes: four lanes side by side while 64 bytes
// remain, then one.
#include "ZCrc32Kernels.h"
#include "ZCrc32Lanes.h"

using namespace ZCrc32Lanes;

namespace {

constexpr FoldPair kBy512 = Fold(512), kBy384 = Fold(384), kBy256 = Fold(256);

} // namespace

__attribute__((target("pclmul,sse4.1"))) uint32_t ZCrc32Clmul(uint32_t state, const uint8_t* p,
                                                              size_t n) {
    const uint8_t* end = p + n;
    __m128i x = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int32_t(state)));
    if (n < 64) return Finish(x, p + 16, end);
    const __m128i by512 = Pair(kBy512);
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    for (p += 64; end - p >= 64; p += 64) {
        x = _mm_xor_si128(Carry(x, by512), Load(p));
        x1 = _mm_xor_si128(Carry(x1, by512), Load(p + 16));
        x2 = _mm_xor_si128(Carry(x2, by512), Load(p + 32));
        x3 = _mm_xor_si128(Carry(x3, by512), Load(p + 48));
    }
    // Each lane goes straight over the ones after it.
    x = _mm_xor_si128(_mm_xor_si128(Carry(x, Pair(kBy384)), Carry(x1, Pair(kBy256))),
                      _mm_xor_si128(Carry(x2, Pair(kBy128)), x3));
    return Finish(x, p, end);
}
