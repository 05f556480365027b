// Row filters reversed. Up works 16 bytes at a time; for 3- and 4-byte
// pixels Sub, Average and Paeth take one whole pixel per step (Sub in byte
// lanes of a 32-bit word, Average and Paeth in 16-bit SSE2 lanes). Every
// other case goes byte by byte; all paths give the scalar rule's bytes.
// Every path reads a byte of the filtered row before it writes the output
// byte that may cover it, so the rows can be unfiltered in place.
#include "ZPngUnfilter.h"
#include "ZPngFile.h"

#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

namespace {

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

constexpr int64_t kMaxBytes = int64_t(1) << 30;

// ---- Byte by byte (prev null: the row above reads as zeros)

void SubBytes(const uint8_t* in, uint8_t* out, int32_t n, int32_t d) {
    memmove(out, in, size_t(d < n ? d : n));
    for (int32_t i = d; i < n; i++)
        out[i] = uint8_t(in[i] + out[i - d]);
}

void UpBytes(const uint8_t* in, const uint8_t* prev, uint8_t* out, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
    }
    for (; i < n; i++)
        out[i] = uint8_t(in[i] + prev[i]);
}

void AverageBytes(const uint8_t* in, const uint8_t* prev, uint8_t* out, int32_t n, int32_t d) {
    for (int32_t i = 0; i < n; i++) {
        int32_t a = i >= d ? out[i - d] : 0, b = prev ? prev[i] : 0;
        out[i] = uint8_t(in[i] + (a + b) / 2);
    }
}

void PaethBytes(const uint8_t* in, const uint8_t* prev, uint8_t* out, int32_t n, int32_t d) {
    for (int32_t i = 0; i < n; i++) {
        uint8_t a = i >= d ? out[i - d] : 0, b = prev[i], c = i >= d ? prev[i - d] : 0;
        out[i] = uint8_t(in[i] + ZPngPaeth(a, b, c));
    }
}

// ---- One 3- or 4-byte pixel per step

// Pixels of D bytes moved as 4-byte words: all but the last pixel of a row
// have a byte after them inside the row (the next pixel's first byte,
// rewritten by the next step), so only the last one moves exactly D bytes.
template <int D>
inline uint32_t LoadPixel(const uint8_t* p, bool last) {
    uint32_t v = 0;
    memcpy(&v, p, last ? D : 4);
    return v;
}

template <int D>
inline void StorePixel(uint8_t* p, uint32_t v, bool last) {
    memcpy(p, &v, last ? D : 4);
}

template <int D>
inline __m128i Widen(const uint8_t* p, bool last) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(LoadPixel<D>(p, last))),
                             _mm_setzero_si128());
}

template <int D>
inline void StoreWide(uint8_t* p, __m128i v, bool last) {
    v = _mm_and_si128(v, _mm_set1_epi16(0xFF));
    StorePixel<D>(p, uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))), last);
}

// Four byte lanes added without carries between them.
inline uint32_t AddLanes(uint32_t x, uint32_t y) {
    return ((x & 0x7F7F7F7Fu) + (y & 0x7F7F7F7Fu)) ^ ((x ^ y) & 0x80808080u);
}

template <int D>
void SubPixels(const uint8_t* in, uint8_t* out, int32_t n) {
    uint32_t a = 0;
    for (int32_t i = 0; i < n; i += D) {
        bool last = i + D == n;
        a = AddLanes(LoadPixel<D>(in + i, last), a);
        StorePixel<D>(out + i, a, last);
    }
}

template <int D>
void AveragePixels(const uint8_t* in, const uint8_t* prev, uint8_t* out, int32_t n) {
    __m128i a = _mm_setzero_si128();
    for (int32_t i = 0; i < n; i += D) {
        bool last = i + D == n;
        __m128i b = Widen<D>(prev + i, last);
        a = _mm_add_epi16(Widen<D>(in + i, last), _mm_srli_epi16(_mm_add_epi16(a, b), 1));
        a = _mm_and_si128(a, _mm_set1_epi16(0xFF));
        StoreWide<D>(out + i, a, last);
    }
}

inline __m128i Abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Per lane: a when pa <= pb and pa <= pc, else b when pb <= pc, else c.
inline __m128i PaethLanes(__m128i a, __m128i b, __m128i c) {
    __m128i pa = Abs16(_mm_sub_epi16(b, c));
    __m128i pb = Abs16(_mm_sub_epi16(a, c));
    __m128i pc = Abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    __m128i useC = _mm_cmpgt_epi16(pb, pc);
    __m128i bc = _mm_or_si128(_mm_and_si128(useC, c), _mm_andnot_si128(useC, b));
    return _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a));
}

template <int D>
void PaethPixels(const uint8_t* in, const uint8_t* prev, uint8_t* out, int32_t n) {
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    for (int32_t i = 0; i < n; i += D) {
        bool last = i + D == n;
        __m128i b = Widen<D>(prev + i, last);
        a = _mm_and_si128(_mm_add_epi16(Widen<D>(in + i, last), PaethLanes(a, b, c)),
                          _mm_set1_epi16(0xFF));
        StoreWide<D>(out + i, a, last);
        c = b;
    }
}

template <int D>
void RowPixels(uint8_t type, const uint8_t* in, const uint8_t* prev, uint8_t* out, int32_t n) {
    switch (type) {
    case kSub:
        return SubPixels<D>(in, out, n);
    case kAverage:
        return AveragePixels<D>(in, prev, out, n);
    default:
        return PaethPixels<D>(in, prev, out, n);
    }
}

// prev null on the first row, where Up copies and Paeth is Sub.
bool UnfilterRow(uint8_t type, const uint8_t* in, const uint8_t* prev, uint8_t* out, int32_t n,
                 int32_t d) {
    if (type > kPaeth) return false;
    if (!prev && type == kUp) type = kNone;
    if (!prev && type == kPaeth) type = kSub;
    if (type == kNone) {
        memmove(out, in, size_t(n));
    } else if (type == kUp) {
        UpBytes(in, prev, out, n);
    } else if (d == 4 && n % 4 == 0 && (prev || type == kSub)) {
        RowPixels<4>(type, in, prev, out, n);
    } else if (d == 3 && n % 3 == 0 && (prev || type == kSub)) {
        RowPixels<3>(type, in, prev, out, n);
    } else if (type == kSub) {
        SubBytes(in, out, n, d);
    } else if (type == kAverage) {
        AverageBytes(in, prev, out, n, d);
    } else {
        PaethBytes(in, prev, out, n, d);
    }
    return true;
}

} // namespace

uint8_t ZPngPaeth(uint8_t a, uint8_t b, uint8_t c) {
    int32_t p = a + b - c;
    int32_t pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

bool ZPngUnfilterRows(const uint8_t* filtered, int64_t length, int32_t rowBytes, int32_t rows,
                      int32_t distance, uint8_t* out) {
    if (!filtered || !out || length <= 0 || rowBytes <= 0 || rows <= 0 || distance <= 0)
        return false;
    if (int64_t(rows) * (rowBytes + 1) > kMaxBytes || int64_t(rows) * rowBytes > kMaxBytes)
        return false;
    if (length != int64_t(rows) * (rowBytes + 1)) return false;
    return ZPngUnfilterRowsBelow(nullptr, filtered, rowBytes, rows, distance, out);
}

bool ZPngUnfilterRowsBelow(const uint8_t* above, const uint8_t* filtered, int32_t rowBytes,
                           int32_t rows, int32_t distance, uint8_t* out) {
    const uint8_t* prev = above;
    for (int32_t r = 0; r < rows; r++) {
        const uint8_t* in = filtered + int64_t(r) * (rowBytes + 1);
        uint8_t* row = out + int64_t(r) * rowBytes;
        if (!UnfilterRow(in[0], in + 1, prev, row, rowBytes, distance)) return false;
        prev = row;
    }
    return true;
}
