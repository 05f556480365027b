/*
 * Arithmetic modulo an odd N-word number, with the least significant word first. Values usually
 * pass from FromBytes through ToMont into products, sums and inversions, and back through FromMont
 * to ToBytes. MontMul carries the products: it sends the P-256 prime to kernels picked for the
 * processor and other moduli to the generic limb code. The predicates return 0 or 1 and read all
 * words before deciding, so their results can be combined with bit operations.
 */
#include "ZEcField.h"

#include "ZConstTime.h"
#include "ZEcLimbs.h"
#include "ZEcP256Kernels.h"

namespace ZEcField {

namespace {

// Compares the modulus by value. The P-256 group order also has eight words, but it fails this
// test and takes the generic code.
bool IsP256Prime(const ZEcModulus<8>& m) {
    static constexpr uint32_t kP256[8] = {0xffffffff, 0xffffffff, 0xffffffff, 0,
                                          0,          0,          1,          0xffffffff};
    uint32_t diff = 0;
    for (int j = 0; j < 8; ++j)
        diff |= m.m[j] ^ kP256[j];
    return diff == 0;
}

} // namespace

// Returns a * b / R mod m with R = 2^(32N). Two factors in Montgomery form give a product in that
// form; one such factor and one plain factor give a plain product.
template <int N>
void MontMul(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    if constexpr (N == 8) {
        // Public choices: the modulus, and whether both operands are one.
        if (IsP256Prime(m)) {
            const ZEcP256Kernels& k = ZEcP256KernelsForCpu();
            // Addresses are compared, not contents: equal values in separate buffers go through
            // mul and give the same residue.
            return a == b ? k.sqr(out, a) : k.mul(out, a, b);
        }
    }
    ZEcLimbs::MulGeneric<N>(out, a, b, m);
}

// Additions and subtractions work on 64-bit limbs (every curve here has an
// even word count): half the carry steps of 32-bit words.
template <int N>
void ModAdd(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    ZEcLimbs::Add<N>(out, a, b, m);
}

template <int N>
void ModSub(uint32_t* out, const uint32_t* a, const uint32_t* b, const ZEcModulus<N>& m) {
    ZEcLimbs::Sub<N>(out, a, b, m);
}

// Subtracts m at most once, so the input must be below 2m. With m = 23, 30 becomes 7 and 22 stays,
// but 50 would leave 27. Loading into t first lets out be a.
template <int N>
void ReduceOnce(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    uint64_t t[N / 2];
    ZEcLimbs::Load<N>(t, a);
    ZEcLimbs::FinalSubtract<N>(out, t, 0, m);
}

template <int N>
void ToMont(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    // r2 is R^2 mod m, so the product is a R^2 / R = a R.
    MontMul<N>(out, a, m.r2, m);
}

template <int N>
void FromMont(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    // Multiplying by a plain 1 leaves only the division by R.
    uint32_t one[N] = {1};
    MontMul<N>(out, a, one, m);
    ReduceOnce<N>(out, out, m);
}

// Raises a to m - 2, which is the inverse by Fermat's theorem when m is prime. With m = 7 the
// exponent is 5, binary 101, so a = 3 gives 3 * 3^4 = 243 = 5 mod 7, and 3 * 5 = 15 = 1. Zero
// yields zero. The branches follow the exponent's bits, not a.
template <int N>
void Invert(uint32_t* out, const uint32_t* a, const ZEcModulus<N>& m) {
    uint32_t acc[N], base[N];
    for (int j = 0; j < N; ++j) {
        acc[j] = m.one[j];
        base[j] = a[j];
    }
    // P-256's kernels chosen once for the whole chain of products.
    const ZEcP256Kernels* p256 = nullptr;
    if constexpr (N == 8)
        if (IsP256Prime(m)) p256 = &ZEcP256KernelsForCpu();
    for (int bit = 0; bit < 32 * N; ++bit) {
        if ((m.minus2[bit / 32] >> (bit % 32)) & 1) {
            if (p256)
                p256->mul(acc, acc, base);
            else
                MontMul<N>(acc, acc, base, m);
        }
        if (p256)
            p256->sqr(base, base);
        else
            MontMul<N>(base, base, base, m);
    }
    for (int j = 0; j < N; ++j) {
        out[j] = acc[j];
        base[j] = 0;
        acc[j] = 0;
    }
}

template <int N>
uint32_t IsZero(const uint32_t* a) {
    uint32_t acc = 0;
    for (int j = 0; j < N; ++j)
        acc |= a[j];
    return ZConstTime::Eq32(acc, 0);
}

template <int N>
uint32_t Equal(const uint32_t* a, const uint32_t* b) {
    uint32_t acc = 0;
    for (int j = 0; j < N; ++j)
        acc |= a[j] ^ b[j];
    return ZConstTime::Eq32(acc, 0);
}

// Runs the subtraction a - b and returns its last borrow: 3 - 5 wraps and gives 1, while equal
// values give 0.
template <int N>
uint32_t Less(const uint32_t* a, const uint32_t* b) {
    uint64_t borrow = 0;
    for (int j = 0; j < N; ++j)
        borrow = (((uint64_t)a[j] - b[j] - borrow) >> 32) & 1;
    return (uint32_t)borrow;
}

// Turns big-endian bytes into words. With len = 32, byte 0 lands at bit 248, which is word 7,
// shift 24. len must not exceed 4N, or the writes pass the end of out.
template <int N>
void FromBytes(uint32_t* out, const uint8_t* in, int len) {
    for (int j = 0; j < N; ++j)
        out[j] = 0;
    for (int i = 0; i < len; ++i) {
        int bit = 8 * (len - 1 - i);
        out[bit / 32] |= (uint32_t)in[i] << (bit % 32);
    }
}

// Writes exactly len bytes, keeping leading zeros; bits of a above 8 * len are dropped.
template <int N>
void ToBytes(uint8_t* out, int len, const uint32_t* a) {
    for (int i = 0; i < len; ++i) {
        int bit = 8 * (len - 1 - i);
        out[i] = (uint8_t)(a[bit / 32] >> (bit % 32));
    }
}

#define ZEC_FIELD_INSTANTIATE(N)                                                                   \
    template void MontMul<N>(uint32_t*, const uint32_t*, const uint32_t*, const ZEcModulus<N>&);   \
    template void ModAdd<N>(uint32_t*, const uint32_t*, const uint32_t*, const ZEcModulus<N>&);    \
    template void ModSub<N>(uint32_t*, const uint32_t*, const uint32_t*, const ZEcModulus<N>&);    \
    template void ReduceOnce<N>(uint32_t*, const uint32_t*, const ZEcModulus<N>&);                 \
    template void ToMont<N>(uint32_t*, const uint32_t*, const ZEcModulus<N>&);                     \
    template void FromMont<N>(uint32_t*, const uint32_t*, const ZEcModulus<N>&);                   \
    template void Invert<N>(uint32_t*, const uint32_t*, const ZEcModulus<N>&);                     \
    template uint32_t IsZero<N>(const uint32_t*);                                                  \
    template uint32_t Equal<N>(const uint32_t*, const uint32_t*);                                  \
    template uint32_t Less<N>(const uint32_t*, const uint32_t*);                                   \
    template void FromBytes<N>(uint32_t*, const uint8_t*, int);                                    \
    template void ToBytes<N>(uint8_t*, int, const uint32_t*);

ZEC_FIELD_INSTANTIATE(8)
ZEC_FIELD_INSTANTIATE(12)
ZEC_FIELD_INSTANTIATE(18)

} // namespace ZEcField
