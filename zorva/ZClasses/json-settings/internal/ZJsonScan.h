// The JSON parser's inner scans, kept apart so tests can hold them against
// the plain definitions.
#pragma once

#include <cstdint>
#include <emmintrin.h>

// The first byte at or after p that ends a plain string run: '"', '\\' or a
// byte below 0x20 (the terminating NUL among them). Keys and short values
// end within one unaligned 16-byte read, taken when it stays inside p's
// page; longer runs go on in whole aligned blocks, which never cross into
// another page either. Inline: the parser calls it for every key and
// string. Not instrumented by the address or the thread checker: the bytes
// read may reach past the caller's allocation, into memory another thread
// owns or has freed, never past its page, and they never decide the result.
__attribute__((no_sanitize("address", "thread"))) inline uint32_t ZJsonStopMask(__m128i v) {
    const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                                _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
    return uint32_t(_mm_movemask_epi8(stop));
}

__attribute__((no_sanitize("address", "thread"))) inline const char* ZJsonScanPlain(const char* p) {
    auto at = reinterpret_cast<uintptr_t>(p);
    if ((at & 4095) <= 4096 - 16) {
        uint32_t mask = ZJsonStopMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (mask) return p + __builtin_ctz(mask);
        at += 16;
    }
    const char* block = reinterpret_cast<const char*>(at & ~uintptr_t(15));
    uint32_t skip = uint32_t(at & 15);
    for (;;) {
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        uint32_t mask = ZJsonStopMask(v) >> skip << skip;
        if (mask) return block + __builtin_ctz(mask);
        block += 16;
        skip = 0;
    }
}

// The number text [start, end), already checked against the JSON grammar,
// as the nearest double when that can be had exactly with one multiply or
// divide of exact doubles (at most 19 digits, a value below 2^53, and a
// power of ten up to 10^22); false for any other text.
bool ZJsonFastNumber(const char* start, const char* end, double* out);
