// The inverse DCT: bit-reversal permutation, then butterfly and Hadamard
// stages in the standard's order. Stages gated on n only run for the sizes
// that have those outputs.
#include "ZAv1Transform1D.h"

#include <cstring>

#if defined(__SSE2__)
#include "ZSse2Transpose.h"
#include "ZSysCpu.h"

#include <immintrin.h>

// Lets single functions use AVX2 while the rest of the file keeps the build's baseline, so a
// caller must test the CPU before entering one.
#define ZAV1_AVX2 __attribute__((target("avx2")))
#endif

namespace {

// Reverses the low numBits bits of x: Brev(3, 1) is 4 and Brev(3, 6) is 3. It is its own inverse,
// so the same index works for reading from and for writing to the permuted order.
constexpr int Brev(int numBits, int x) {
    int t = 0;
    for (int i = 0; i < numBits; i++)
        t |= ((x >> i) & 1) << (numBits - 1 - i);
    return t;
}

// One transform on a single array T, every product in 64 bits.
struct Scalar {
    int32_t* T;
    int r;
    void B(int a, int b, int32_t angle, bool flip) { ZAv1Butterfly(T, a, b, angle, flip, r); }
    void H(int a, int b, bool flip) { ZAv1Hadamard(T, a, b, flip, r); }
};

// The same steps on four columns at once: element i holds row i's four
// values in one vector. Products fit 32 bits for r up to 18 (10-bit
// pictures): |value| < 2^17 and |cos128| <= 2^12.
typedef int32_t Lanes __attribute__((vector_size(16)));

struct Columns {
    Lanes row[64];
    Lanes lo, hi;
    Lanes Clamp(Lanes v) const {
        v = v < lo ? lo : v;
        return v > hi ? hi : v;
    }
    void B(int a, int b, int32_t angle, bool flip) {
        int32_t c = ZAv1Cos128(angle), s = ZAv1Sin128(angle);
        // x = a * cos - b * sin and y = a * sin + b * cos, both rounded from 12 fraction bits.
        // Both are computed before either row is written, since each needs the old values; flip
        // just swaps where they land.
        Lanes x = Clamp((row[a] * c - row[b] * s + 2048) >> 12);
        Lanes y = Clamp((row[a] * s + row[b] * c + 2048) >> 12);
        row[a] = flip ? y : x;
        row[b] = flip ? x : y;
    }
    void H(int a, int b, bool flip) {
        // flip makes b the first operand: with a = 5 and b = 3 the plain step leaves 8 in a and 2
        // in b, the flipped one 8 in b and -2 in a.
        int first = flip ? b : a, second = flip ? a : b;
        Lanes x = row[first], y = row[second];
        row[first] = Clamp(x + y);
        row[second] = Clamp(x - y);
    }
};

#if defined(__SSE2__)
// Eight columns at once in 16-bit lanes, for r = 16 (8- and 10-bit column
// passes): every value fits 16 bits, pmaddwd forms a * c - b * s exactly in
// 32 bits, and the saturating packs and adds are the clamp to 16 bits.
struct Columns16 {
    __m128i row[64];
    void B(int a, int b, int32_t angle, bool flip) {
        int32_t c = ZAv1Cos128(angle), s = ZAv1Sin128(angle);
        // Each 32-bit lane holds c in its low half and -s in its high half, to match the (a, b)
        // pairs interleaved below. The uint16_t casts stop a negative c from spreading its sign
        // bits over the upper half.
        __m128i cs = _mm_set1_epi32(int32_t(uint32_t(uint16_t(c)) | uint32_t(uint16_t(-s)) << 16));
        __m128i sc = _mm_set1_epi32(int32_t(uint32_t(uint16_t(s)) | uint32_t(uint16_t(c)) << 16));
        __m128i lo = _mm_unpacklo_epi16(row[a], row[b]), hi = _mm_unpackhi_epi16(row[a], row[b]);
        __m128i round = _mm_set1_epi32(2048);
        __m128i x =
            _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(lo, cs), round), 12),
                            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(hi, cs), round), 12));
        __m128i y =
            _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(lo, sc), round), 12),
                            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(hi, sc), round), 12));
        row[a] = flip ? y : x;
        row[b] = flip ? x : y;
    }
    void H(int a, int b, bool flip) {
        int first = flip ? b : a, second = flip ? a : b;
        __m128i x = row[first], y = row[second];
        // Saturation stands for the clamp only at 16 bits, e.g. 30000 + 10000 gives 32767; a wider
        // r needs Columns or Scalar.
        row[first] = _mm_adds_epi16(x, y);
        row[second] = _mm_subs_epi16(x, y);
    }
    // B with row[b] zero (aLive) or row[a] zero: one product per output,
    // Round2(v * k, 12) from the full 32-bit products.
    void BOne(int a, int b, int32_t angle, bool flip, bool aLive) {
        int32_t c = ZAv1Cos128(angle), s = ZAv1Sin128(angle);
        // The live input is read before either row is written. With row[b] zero the outputs are a
        // * c and a * s; with row[a] zero they are -b * s and b * c.
        __m128i v = row[aLive ? a : b];
        __m128i x = MulRound(v, aLive ? c : -s), y = MulRound(v, aLive ? s : c);
        row[a] = flip ? y : x;
        row[b] = flip ? x : y;
    }
    static __m128i MulRound(__m128i v, int32_t k) {
        __m128i m = _mm_set1_epi16(int16_t(k)), round = _mm_set1_epi32(2048);
        __m128i lo = _mm_mullo_epi16(v, m), hi = _mm_mulhi_epi16(v, m);
        return _mm_packs_epi32(
            _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 12),
            _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 12));
    }
    // H with one input zero: a copy, or a copy and a negation.
    void HOne(int first, int second, bool firstLive) {
        if (firstLive)
            row[second] = row[first];
        else {
            // The copy has to come before the negation, which overwrites its source. Subtracting
            // from zero with saturation turns -32768 into 32767, as the clamp in H would.
            row[first] = row[second];
            row[second] = _mm_subs_epi16(_mm_setzero_si128(), row[second]);
        }
    }
};
#endif

#if defined(__SSE2__)
// Columns16 with AVX2: sixteen columns at once.
struct Columns32 {
    __m256i row[64];
    ZAV1_AVX2 void B(int a, int b, int32_t angle, bool flip) {
        int32_t c = ZAv1Cos128(angle), s = ZAv1Sin128(angle);
        __m256i cs =
            _mm256_set1_epi32(int32_t(uint32_t(uint16_t(c)) | uint32_t(uint16_t(-s)) << 16));
        __m256i sc =
            _mm256_set1_epi32(int32_t(uint32_t(uint16_t(s)) | uint32_t(uint16_t(c)) << 16));
        // AVX2 unpacks and packs work inside each 128-bit half, so the two undo each other here
        // and no cross-half permute is needed.
        __m256i lo = _mm256_unpacklo_epi16(row[a], row[b]);
        __m256i hi = _mm256_unpackhi_epi16(row[a], row[b]);
        __m256i round = _mm256_set1_epi32(2048);
        __m256i x = _mm256_packs_epi32(
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(lo, cs), round), 12),
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(hi, cs), round), 12));
        __m256i y = _mm256_packs_epi32(
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(lo, sc), round), 12),
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(hi, sc), round), 12));
        row[a] = flip ? y : x;
        row[b] = flip ? x : y;
    }
    ZAV1_AVX2 void H(int a, int b, bool flip) {
        int first = flip ? b : a, second = flip ? a : b;
        __m256i x = row[first], y = row[second];
        row[first] = _mm256_adds_epi16(x, y);
        row[second] = _mm256_subs_epi16(x, y);
    }
    // Round2(v * k, 12) for |k| < 4096: pmulhrsw by 8 * k is exact and
    // never saturates.
    ZAV1_AVX2 void BOne(int a, int b, int32_t angle, bool flip, bool aLive) {
        int32_t c = ZAv1Cos128(angle), s = ZAv1Sin128(angle);
        __m256i v = row[aLive ? a : b];
        // pmulhrsw gives (v * m + 2^14) >> 15; with m = 8 * k this equals (v * k + 2^11) >> 12. A
        // k of 4096 would overflow the 16-bit factor, while 8 * 4095 = 32760 still fits.
        __m256i x = _mm256_mulhrs_epi16(v, _mm256_set1_epi16(int16_t((aLive ? c : -s) * 8)));
        __m256i y = _mm256_mulhrs_epi16(v, _mm256_set1_epi16(int16_t((aLive ? s : c) * 8)));
        row[a] = flip ? y : x;
        row[b] = flip ? x : y;
    }
    ZAV1_AVX2 void HOne(int first, int second, bool firstLive) {
        if (firstLive)
            row[second] = row[first];
        else {
            row[first] = row[second];
            row[second] = _mm256_subs_epi16(_mm256_setzero_si256(), row[second]);
        }
    }
};

// What each step of a 2^n-point DCT whose inputs from `live` on are zero
// reduces to, worked out at compile time by running the stages on flags.
enum class StepKind : uint8_t { Skip, Full, OnlyFirst, OnlySecond };

struct StepPlan {
    // One entry per step in call order. The 64-point stages make 241 calls, so 256 entries cover
    // the largest size.
    StepKind kind[256] = {};
    bool zero[64] = {};
    int count = 0;
    constexpr void Step(int a, int b) {
        kind[count++] = zero[a] && zero[b] ? StepKind::Skip
                        : zero[b]          ? StepKind::OnlyFirst
                        : zero[a]          ? StepKind::OnlySecond
                                           : StepKind::Full;
        // Two zeros stay zero; one live input makes both outputs count as live, even if the values
        // happen to cancel at run time.
        zero[a] = zero[b] = zero[a] && zero[b];
    }
    constexpr void B(int a, int b, int32_t, bool) { Step(a, b); }
    // H passes its operands in the order first, second, because HOne is told which of those is
    // live. B passes a, b whatever flip is, as flip there just swaps the outputs.
    constexpr void H(int a, int b, bool flip) { Step(flip ? b : a, flip ? a : b); }
};

// Declared ahead because SparseColumns needs the plan, while the definition needs Stages, which
// comes later.
template <int n, int live>
constexpr StepPlan MakeStepPlan();

// A 16-bit column group whose inputs from `live` on are zero: steps on two
// zeros vanish and a step with one zero input becomes its single product or
// copy; every result equals the full step's (no angle used is a multiple of
// 64, so |cos|, |sin| < 4096). The plan is constant, so once the stages
// unroll every choice folds away.
template <class V, int n, int live>
struct SparseColumns {
    static constexpr StepPlan kPlan = MakeStepPlan<n, live>();
    V& v;
    // Index of the next step. It advances on skipped steps too, so that it stays in line with the
    // plan, and one object serves a single run of Stages.
    int step = 0;
    void B(int a, int b, int32_t angle, bool flip) {
        StepKind kind = kPlan.kind[step++];
        // Skip matches neither test and leaves both rows unwritten; later steps do not read them
        // while they are flagged zero.
        if (kind == StepKind::Full) v.B(a, b, angle, flip);
        if (kind == StepKind::OnlyFirst || kind == StepKind::OnlySecond)
            v.BOne(a, b, angle, flip, kind == StepKind::OnlyFirst);
    }
    void H(int a, int b, bool flip) {
        StepKind kind = kPlan.kind[step++];
        if (kind == StepKind::Full) v.H(a, b, flip);
        if (kind == StepKind::OnlyFirst || kind == StepKind::OnlySecond)
            v.HOne(flip ? b : a, flip ? a : b, kind == StepKind::OnlyFirst);
    }
};
#endif

// Puts the inputs in bit-reversed order, which the stages expect and turn into outputs in natural
// order. For 8 points, input 1 lands in element 4 and input 3 in element 6. A copy is needed
// because elements trade places.
template <int n>
void Permute(int32_t* T) {
    int32_t copy[64];
    int size = 1 << n;
    for (int i = 0; i < size; i++)
        copy[i] = T[i];
    for (int i = 0; i < size; i++)
        T[i] = copy[Brev(n, i)];
}

// Steps 2 to 11: the odd halves of the 64, 32 and 16-point stages. Every
// loop unrolls, so that angles and the plans of sparse forms are constants.
template <int n, class V>
constexpr void EarlyStages(V& v) {
    // Rotates elements 32 to 47 with their mirror images 63 to 48. The reversed index spreads the
    // angles: 63, 31, 47, 15 for i = 0 to 3.
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 16; i++)
            v.B(32 + i, 63 - i, 63 - 4 * Brev(4, i), false);
    if constexpr (n >= 5)
#pragma GCC unroll 32
        for (int i = 0; i < 8; i++)
            v.B(16 + i, 31 - i, 6 + (Brev(3, 7 - i) << 3), false);
    // The flip alternates, so sums land in 32, 35, 36, 39 and so on, differences in 33, 34, 37, 38
    // and so on. The next 64-point rotation takes just the elements that hold differences.
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 16; i++)
            v.H(32 + i * 2, 33 + i * 2, i & 1);
    if constexpr (n >= 4)
#pragma GCC unroll 32
        for (int i = 0; i < 4; i++)
            v.B(8 + i, 15 - i, 12 + (Brev(2, 3 - i) << 4), false);
    if constexpr (n >= 5)
#pragma GCC unroll 32
        for (int i = 0; i < 8; i++)
            v.H(16 + 2 * i, 17 + 2 * i, i & 1);
    // j = 1 adds 64, a quarter turn that replaces cos by -sin and sin by cos: pair (62, 33) turns
    // by 60 and pair (61, 34) by 124.
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 4; i++)
#pragma GCC unroll 32
            for (int j = 0; j < 2; j++)
                v.B(62 - i * 4 - j, 33 + i * 4 + j, 60 - 16 * Brev(2, i) + 64 * j, true);
    if constexpr (n >= 3)
#pragma GCC unroll 32
        for (int i = 0; i < 2; i++)
            v.B(4 + i, 7 - i, 56 - 32 * i, false);
    if constexpr (n >= 4)
#pragma GCC unroll 32
        for (int i = 0; i < 4; i++)
            v.H(8 + 2 * i, 9 + 2 * i, i & 1);
    if constexpr (n >= 5)
#pragma GCC unroll 32
        for (int i = 0; i < 2; i++)
#pragma GCC unroll 32
            for (int j = 0; j < 2; j++)
                v.B(30 - 4 * i - j, 17 + 4 * i + j, 24 + (j << 6) + ((1 - i) << 5), true);
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 8; i++)
#pragma GCC unroll 32
            for (int j = 0; j < 2; j++)
                v.H(32 + i * 4 + j, 35 + i * 4 - j, i & 1);
}

// Steps 12 to 21.
template <int n, class V>
constexpr void MiddleStages(V& v) {
#pragma GCC unroll 32
    // Runs for each size: this and the Hadamard steps on 0 to 3 below are the whole 4-point
    // transform. Input {100, 0, 0, 0} makes elements 0 and 1 both 71, since 100 * 2896 rounds to
    // 71 after the shift by 12, and the Hadamard steps then spread 71 to all four.
    for (int i = 0; i < 2; i++)
        v.B(2 * i, 2 * i + 1, 32 + 16 * i, i == 0);
    if constexpr (n >= 3)
#pragma GCC unroll 32
        for (int i = 0; i < 2; i++)
            v.H(4 + 2 * i, 5 + 2 * i, i);
    if constexpr (n >= 4)
#pragma GCC unroll 32
        for (int i = 0; i < 2; i++)
            v.B(14 - i, 9 + i, 48 + 64 * i, true);
    if constexpr (n >= 5)
#pragma GCC unroll 32
        for (int i = 0; i < 4; i++)
#pragma GCC unroll 32
            for (int j = 0; j < 2; j++)
                v.H(16 + 4 * i + j, 19 + 4 * i - j, i & 1);
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 2; i++)
#pragma GCC unroll 32
            for (int j = 0; j < 4; j++)
                v.B(61 - i * 8 - j, 34 + i * 8 + j, 56 - i * 32 + (j >> 1) * 64, true);
#pragma GCC unroll 32
    for (int i = 0; i < 2; i++)
        v.H(i, 3 - i, false);
    if constexpr (n >= 3) v.B(6, 5, 32, true);
    if constexpr (n >= 4)
#pragma GCC unroll 32
        for (int i = 0; i < 2; i++)
#pragma GCC unroll 32
            for (int j = 0; j < 2; j++)
                v.H(8 + 4 * i + j, 11 + 4 * i - j, i);
    if constexpr (n >= 5)
#pragma GCC unroll 32
        for (int i = 0; i < 4; i++)
            v.B(29 - i, 18 + i, 48 + (i >> 1) * 64, true);
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 4; i++)
#pragma GCC unroll 32
            for (int j = 0; j < 4; j++)
                v.H(32 + 8 * i + j, 39 + 8 * i - j, i & 1);
}

// Steps 22 to 31.
template <int n, class V>
constexpr void LateStages(V& v) {
    // Each such fold joins a finished half-size result in the lower elements with the mirrored odd
    // half above it: 0 to 7 are complete here, 0 to 15, 0 to 31 and 0 to 63 after the later folds.
    // The odd half must have had all its rotations by then.
    if constexpr (n >= 3)
#pragma GCC unroll 32
        for (int i = 0; i < 4; i++)
            v.H(i, 7 - i, false);
    if constexpr (n >= 4)
#pragma GCC unroll 32
        for (int i = 0; i < 2; i++)
            v.B(13 - i, 10 + i, 32, true);
    if constexpr (n >= 5)
#pragma GCC unroll 32
        for (int i = 0; i < 2; i++)
#pragma GCC unroll 32
            for (int j = 0; j < 4; j++)
                v.H(16 + i * 8 + j, 23 + i * 8 - j, i);
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 8; i++)
            v.B(59 - i, 36 + i, i < 4 ? 48 : 112, true);
    if constexpr (n >= 4)
#pragma GCC unroll 32
        for (int i = 0; i < 8; i++)
            v.H(i, 15 - i, false);
    if constexpr (n >= 5)
#pragma GCC unroll 32
        for (int i = 0; i < 4; i++)
            v.B(27 - i, 20 + i, 32, true);
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 8; i++) {
            // The lower block keeps its sums at the bottom, the flipped upper one at the top,
            // leaving differences in 40 to 55 for the last 64-point rotations.
            v.H(32 + i, 47 - i, false);
            v.H(48 + i, 63 - i, true);
        }
    if constexpr (n >= 5)
#pragma GCC unroll 32
        for (int i = 0; i < 16; i++)
            v.H(i, 31 - i, false);
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 8; i++)
            v.B(55 - i, 40 + i, 32, true);
    if constexpr (n == 6)
#pragma GCC unroll 32
        for (int i = 0; i < 32; i++)
            v.H(i, 63 - i, false);
}

// One instance per size, so that the stages unroll with constant angles.
template <int n, class V>
constexpr void Stages(V& v) {
    // The order is fixed, as later steps read what earlier ones left. Value types and StepPlan
    // alike pass through this one sequence, which is what keeps a plan's step numbers true for the
    // columns that follow it.
    EarlyStages<n>(v);
    MiddleStages<n>(v);
    LateStages<n>(v);
}

#if defined(__SSE2__)
template <int n, int live>
constexpr StepPlan MakeStepPlan() {
    StepPlan plan;
    // Element i holds input Brev(n, i) after the permutation. For n = 4 and live = 8, element 1
    // holds input 8 and starts as zero, element 2 holds input 4 and starts live.
    for (int i = 0; i < (1 << n); i++)
        plan.zero[i] = Brev(n, i) >= live;
    Stages<n>(plan);
    return plan;
}

// The stages of a 16-bit column group whose inputs from `live` on are zero.
template <int n, int live, class V>
void ColumnStages(V& v) {
    if constexpr (live < (1 << n)) {
        SparseColumns<V, n, live> sparse = {v};
        Stages<n>(sparse);
    } else
        Stages<n>(v);
}
#endif

template <int n>
void Dct(int32_t* T, int r) {
    Permute<n>(T);
    Scalar v = {T, r};
    Stages<n>(v);
}

template <int n>
void DctColumnGroup(int32_t* rows, int r) {
    Columns v;
    for (int i = 0; i < (1 << n); i++)
        memcpy(&v.row[i], rows + Brev(n, i) * 64, sizeof(Lanes));
    // The r-bit signed range, for r = 18 from -131072 to 131071. It must be set before the stages
    // run; the rounding shift is left to DctColumns.
    v.lo = Lanes{} - (1 << (r - 1));
    v.hi = Lanes{} + ((1 << (r - 1)) - 1);
    Stages<n>(v);
    for (int i = 0; i < (1 << n); i++)
        memcpy(rows + i * 64, &v.row[i], sizeof(Lanes));
}

#if defined(__SSE2__)
// Adds eight residual values into a plane row, clamped to 0..maxSample.
void AddRow8(uint16_t* p, __m128i residual, __m128i maxSample) {
    // The saturating add keeps a large sum from wrapping to a negative value: 255 + 32700 stops at
    // 32767 and is then cut to maxSample. Samples and maxSample are compared as signed, so they
    // must stay below 32768.
    __m128i sum = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), residual);
    sum = _mm_min_epi16(_mm_max_epi16(sum, _mm_setzero_si128()), maxSample);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), sum);
}

// Flattened so that the zero flags of a sparse form fold away.
template <int n, int live>
__attribute__((flatten)) void DctColumnGroup16(int32_t* rows, int shift, const ZAv1PlaneAdd* add) {
    // Rows from live on are left unloaded: the plan flags them as zero, and a flagged row is not
    // read until a step has written it.
    Columns16 v;
    // Input row k goes to element Brev(k); unrolled, the indices are constants.
#pragma GCC unroll 64
    for (int k = 0; k < live; k++) {
        const int32_t* src = rows + k * 64;
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4));
        v.row[Brev(n, k)] = _mm_packs_epi32(lo, hi);
    }
    ColumnStages<n, live>(v);
    // A shift of 0 gets a bias of 0, which avoids a shift by -1 and leaves the values unchanged.
    __m128i bias = _mm_set1_epi32(shift ? 1 << (shift - 1) : 0), count = _mm_cvtsi32_si128(shift);
    for (int i = 0; i < (1 << n); i++) {
        int32_t* dst = rows + i * 64;
        // Doubling a 16-bit lane and shifting right by 16 sign-extends it. Rounding happens in 32
        // bits because adding the bias near 32767 would overflow 16.
        __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v.row[i], v.row[i]), 16);
        __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v.row[i], v.row[i]), 16);
        lo = _mm_sra_epi32(_mm_add_epi32(lo, bias), count);
        hi = _mm_sra_epi32(_mm_add_epi32(hi, bias), count);
        if (add) {
            AddRow8(add->dst + i * add->stride, _mm_packs_epi32(lo, hi),
                    _mm_set1_epi16(int16_t(add->maxSample)));
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), hi);
    }
}
#endif

#if defined(__SSE2__)
// Sixteen columns; flattened so that every stage inlines with AVX2.
template <int n, int live>
ZAV1_AVX2 __attribute__((flatten)) void DctColumnGroup32(int32_t* rows, int shift,
                                                         const ZAv1PlaneAdd* add) {
    Columns32 v;
#pragma GCC unroll 64
    for (int k = 0; k < live; k++) {
        const int32_t* src = rows + k * 64;
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8));
        // The pack works per 128-bit half and leaves columns 0-3, 8-11, 4-7, 12-15; 0xD8 swaps the
        // middle two quarters back into order.
        v.row[Brev(n, k)] = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    }
    ColumnStages<n, live>(v);
    // This path needs shift >= 1, since 1 << 15 does not fit a signed 16-bit factor. For shift 4
    // the scale is 2048, and 100 becomes (100 + 8) >> 4 = 6.
    if (add) {
        // pmulhrsw by 2^(15 - shift) is exactly Round2(value, shift) for shift >= 1.
        __m256i scale = _mm256_set1_epi16(int16_t(1 << (15 - shift)));
        __m256i top = _mm256_set1_epi16(int16_t(add->maxSample)), zero = _mm256_setzero_si256();
        for (int i = 0; i < (1 << n); i++) {
            __m256i* p = reinterpret_cast<__m256i*>(add->dst + i * add->stride);
            __m256i sum =
                _mm256_adds_epi16(_mm256_loadu_si256(p), _mm256_mulhrs_epi16(v.row[i], scale));
            _mm256_storeu_si256(p, _mm256_min_epi16(_mm256_max_epi16(sum, zero), top));
        }
        return;
    }
    __m256i bias = _mm256_set1_epi32(shift ? 1 << (shift - 1) : 0);
    __m128i count = _mm_cvtsi32_si128(shift);
    for (int i = 0; i < (1 << n); i++) {
        int32_t* dst = rows + i * 64;
        __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(v.row[i]));
        __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(v.row[i], 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                            _mm256_sra_epi32(_mm256_add_epi32(lo, bias), count));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 8),
                            _mm256_sra_epi32(_mm256_add_epi32(hi, bias), count));
    }
}
#endif

#if defined(__SSE2__)
// Up to eight rows at once: lane k carries row k (missing rows are zero).
// Rows go into lanes and back by 8 x 8 transposes.
template <int n>
void DctRowGroup16(int32_t* rows, int count) {
    constexpr int size = 1 << n;
    __m128i zero = _mm_setzero_si128(), cols[size < 8 ? 8 : size];
    for (int jb = 0; jb < size; jb += 8) {
        __m128i t[8];
        for (int k = 0; k < 8; k++) {
            const int32_t* src = rows + k * 64 + jb;
            // Rows from count on are not read, and a 4-point row has no second half to load.
            __m128i lo = k < count ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)) : zero;
            __m128i hi = k < count && size > 4
                             ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4))
                             : zero;
            t[k] = _mm_packs_epi32(lo, hi);
        }
        // Turns rows into columns: afterwards t[c] holds value c of all eight rows, so one step of
        // Columns16 advances eight rows at once.
        ZSse2Transpose8x8(t);
        for (int c = 0; c < 8; c++)
            cols[jb + c] = t[c];
    }
    Columns16 v;
    for (int i = 0; i < size; i++)
        v.row[i] = cols[Brev(n, i)];
    Stages<n>(v);
    for (int jb = 0; jb < size; jb += 8) {
        __m128i t[8];
        for (int c = 0; c < 8; c++)
            t[c] = jb + c < size ? v.row[jb + c] : zero;
        ZSse2Transpose8x8(t);
        // Rows from count on are not written back, and the size test below keeps a 4-point row
        // from writing past its four values.
        for (int k = 0; k < count; k++) {
            int32_t* dst = rows + k * 64 + jb;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                             _mm_srai_epi32(_mm_unpacklo_epi16(t[k], t[k]), 16));
            if (size > 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4),
                                 _mm_srai_epi32(_mm_unpackhi_epi16(t[k], t[k]), 16));
        }
    }
}
#endif

template <int n>
void DctRows16(int32_t* rows, int count) {
#if defined(__SSE2__)
    DctRowGroup16<n>(rows, count);
#else
    for (int k = 0; k < count; k++)
        Dct<n>(rows + k * 64, 16);
#endif
}

#if defined(__SSE2__)
// The groups of 16 (AVX2) and 8 columns; returns the columns done.
template <int n, int live>
int DctColumnGroups16Live(int32_t* rows, int w, int shift, const ZAv1PlaneAdd* add) {
    int j = 0;
    ZAv1PlaneAdd at = add ? *add : ZAv1PlaneAdd{};
    if (w >= 16 && ZSysCpuHasX86Feature(kZSysX86Avx2))
        for (; j + 16 <= w; j += 16, at.dst += 16)
            DctColumnGroup32<n, live>(rows + j, shift, add ? &at : nullptr);
    for (; j + 8 <= w; j += 8, at.dst += 8)
        DctColumnGroup16<n, live>(rows + j, shift, add ? &at : nullptr);
    // The result is w rounded down to a multiple of 8, so w = 4 gives 0 and the caller does the
    // rest.
    return j;
}

// Few rows of levels leave most column inputs zero: forms for 8, 16 and 32
// live inputs (a 64-point column in a block never has more than 32).
template <int n>
int DctColumnGroups16(int32_t* rows, int w, int shift, const ZAv1PlaneAdd* add, int liveRows) {
    // liveRows must cover each non-zero row, since rows from the chosen form's limit on are not
    // read. With 10 live rows a 32-point column takes the form for 16, a 16-point one the full
    // form.
    if constexpr (n >= 4)
        if (liveRows <= 8) return DctColumnGroups16Live<n, 8>(rows, w, shift, add);
    if constexpr (n >= 5)
        if (liveRows <= 16) return DctColumnGroups16Live<n, 16>(rows, w, shift, add);
    if constexpr (n >= 6)
        if (liveRows <= 32) return DctColumnGroups16Live<n, 32>(rows, w, shift, add);
    return DctColumnGroups16Live<n, 1 << n>(rows, w, shift, add);
}
#endif

template <int n>
void DctColumns(int32_t* rows, int w, int r, int shift, int liveRows) {
    int j = 0;
#if defined(__SSE2__)
    if (r == 16) j = DctColumnGroups16<n>(rows, w, shift, nullptr, liveRows);
#endif
    // Columns below this were already shifted inside the 16-bit groups, so the final loop starts
    // here to avoid shifting them twice.
    int rounded = j;
    for (; j + 4 <= w; j += 4)
        DctColumnGroup<n>(rows + j, r);
    for (; j < w; j++) {
        int32_t T[64];
        for (int i = 0; i < (1 << n); i++)
            T[i] = rows[i * 64 + j];
        Dct<n>(T, r);
        for (int i = 0; i < (1 << n); i++)
            rows[i * 64 + j] = T[i];
    }
    // Testing shift in the loop condition skips the pass for 0 and with it a shift by -1.
    for (int i = 0; shift && i < (1 << n); i++)
        for (j = rounded; j < w; j++)
            rows[i * 64 + j] = (rows[i * 64 + j] + (1 << (shift - 1))) >> shift;
}

} // namespace

// Maps the run-time size to its compiled instance; an n outside 2 to 5 runs as 64 points, so T
// must then hold 64 values.
void ZAv1InverseDct(int32_t* T, int n, int r) {
    switch (n) {
    case 2:
        return Dct<2>(T, r);
    case 3:
        return Dct<3>(T, r);
    case 4:
        return Dct<4>(T, r);
    case 5:
        return Dct<5>(T, r);
    default:
        return Dct<6>(T, r);
    }
}

void ZAv1InverseDctColumns(int32_t* rows, int n, int w, int r, int shift, int liveRows) {
    switch (n) {
    case 2:
        return DctColumns<2>(rows, w, r, shift, liveRows);
    case 3:
        return DctColumns<3>(rows, w, r, shift, liveRows);
    case 4:
        return DctColumns<4>(rows, w, r, shift, liveRows);
    case 5:
        return DctColumns<5>(rows, w, r, shift, liveRows);
    default:
        return DctColumns<6>(rows, w, r, shift, liveRows);
    }
}

// Returns true once the rounded residual is in the plane, with rows left unchanged; on false
// neither was touched and the caller must take the usual path. There is no r parameter: the
// columns are clamped to 16 bits.
bool ZAv1InverseDctColumnsAdd(int32_t* rows, int n, int w, int shift, const ZAv1PlaneAdd& add,
                              int liveRows) {
#if defined(__SSE2__)
    // Groups of 16 and 8 cannot cover a width such as 4, and the AVX2 scaling needs a shift of at
    // least 1.
    if (w % 8 || shift < 1) return false;
    switch (n) {
    case 2:
        return DctColumnGroups16<2>(rows, w, shift, &add, liveRows) == w;
    case 3:
        return DctColumnGroups16<3>(rows, w, shift, &add, liveRows) == w;
    case 4:
        return DctColumnGroups16<4>(rows, w, shift, &add, liveRows) == w;
    case 5:
        return DctColumnGroups16<5>(rows, w, shift, &add, liveRows) == w;
    default:
        return DctColumnGroups16<6>(rows, w, shift, &add, liveRows) == w;
    }
#else
    return false;
#endif
}

// Works in place on rows 64 values apart, clamped to 16 bits; count must not exceed the eight
// lanes of the SSE2 form.
void ZAv1InverseDctRows16(int32_t* rows, int n, int count) {
    switch (n) {
    case 2:
        return DctRows16<2>(rows, count);
    case 3:
        return DctRows16<3>(rows, count);
    case 4:
        return DctRows16<4>(rows, count);
    case 5:
        return DctRows16<5>(rows, count);
    default:
        return DctRows16<6>(rows, count);
    }
}
