// The vector encoder: 12 bytes become 16 characters per step. The bytes are
// spread so each 32-bit lane holds one 3-byte group, the four 6-bit fields
// are moved into separate bytes with two multiplies, and each field becomes
// its character by adding an offset chosen per range through a byte shuffle.
#include "ZBase64Kernels.h"

#include <tmmintrin.h>

namespace {

__attribute__((target("ssse3"))) inline __m128i SplitFields(__m128i in) {
    // Lane k gets bytes 3k+1, 3k, 3k+2, 3k+1: the group big-endian with overlap.
    in = _mm_shuffle_epi8(in, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    __m128i hi =
        _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    __m128i lo =
        _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    return _mm_or_si128(hi, lo);
}

__attribute__((target("ssse3"))) inline __m128i FieldsToChars(__m128i v) {
    // Range index: 0..25 -> 13, 26..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12.
    __m128i index = _mm_subs_epu8(v, _mm_set1_epi8(51));
    __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), v);
    index = _mm_or_si128(index, _mm_and_si128(upper, _mm_set1_epi8(13)));
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm_add_epi8(_mm_shuffle_epi8(offsets, index), v);
}

} // namespace

__attribute__((target("ssse3"))) int32_t ZBase64EncodeBlocksSsse3(const uint8_t* input,
                                                                  char* output, int32_t length) {
    int32_t i = 0;
    for (; length - i >= 16; i += 12, output += 16) {
        __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output), FieldsToChars(SplitFields(in)));
    }
    return i;
}
