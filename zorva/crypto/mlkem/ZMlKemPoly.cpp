/*
 * Provides the modular polynomial arithmetic: a forward transform, its inverse, and products and
 * sums between them. The transform stops at pairs of coefficients, so a product works on 128 small
 * polynomials of degree one instead of 256 single values. Both transforms and the product share
 * one table of powers of 17, built at compile time, and rely on its bit-reversed order.
 */
#include "ZMlKemPoly.h"

namespace {

// Reverses the seven low bits, so 1 gives 64, 2 gives 32 and 3 gives 96.
constexpr int BitRev7(int i) {
    int r = 0;
    for (int b = 0; b < 7; ++b)
        r |= ((i >> b) & 1) << (6 - b);
    return r;
}

struct ZetaTable {
    int16_t v[128];
    constexpr ZetaTable() : v() {
        for (int i = 0; i < 128; ++i) {
            int32_t z = 1;
            for (int e = 0; e < BitRev7(i); ++e)
                z = z * 17 % ZMlKem768::kQ;
            v[i] = int16_t(z);
        }
    }
};

constexpr ZetaTable kTable;
static_assert(kTable.v[0] == 1 && kTable.v[1] == 1729 && kTable.v[2] == 2580 &&
              kTable.v[3] == 3289);

// 128 * 3303 = 422784 = 127 * 3329 + 1.
constexpr int16_t kInv128 = 3303; // 128^-1 mod q

} // namespace

namespace ZMlKem768 {

const int16_t kZetas[128] = {
#define Z(i) kTable.v[i]
#define Z8(i) Z(i), Z(i + 1), Z(i + 2), Z(i + 3), Z(i + 4), Z(i + 5), Z(i + 6), Z(i + 7)
    Z8(0),  Z8(8),  Z8(16), Z8(24), Z8(32), Z8(40),  Z8(48),  Z8(56),
    Z8(64), Z8(72), Z8(80), Z8(88), Z8(96), Z8(104), Z8(112), Z8(120),
#undef Z8
#undef Z
};

void Ntt(ZMlKemPoly* f) {
    int16_t* a = f->c;
    // Entry 0 is skipped; the seven layers use 1 + 2 + ... + 64 = 127 factors, which are entries 1
    // to 127.
    int k = 1;
    for (int len = 128; len >= 2; len /= 2) {
        for (int start = 0; start < 256; start += 2 * len) {
            const int32_t zeta = kZetas[k++];
            for (int j = start; j < start + len; ++j) {
                const int16_t t = Reduce(zeta * a[j + len]);
                // The upper half is written first because both results need the old a[j].
                a[j + len] = SubMod(a[j], t);
                a[j] = AddMod(a[j], t);
            }
        }
    }
}

void InvNtt(ZMlKemPoly* f) {
    int16_t* a = f->c;
    // The layers are undone in reverse order, so the table is walked backwards from its last
    // entry.
    int k = 127;
    for (int len = 2; len <= 128; len *= 2) {
        for (int start = 0; start < 256; start += 2 * len) {
            const int32_t zeta = kZetas[k--];
            for (int j = start; j < start + len; ++j) {
                const int16_t t = a[j];
                a[j] = AddMod(t, a[j + len]);
                // Subtracting in this order supplies the minus sign that lets the forward factors
                // serve as their own inverses in reversed order.
                a[j + len] = Reduce(zeta * SubMod(a[j + len], t));
            }
        }
    }
    // Each of the seven layers doubled the values, so the result is divided by 2^7.
    for (int j = 0; j < 256; ++j)
        a[j] = Reduce(int32_t(a[j]) * kInv128);
}

void PolyMulNtt(ZMlKemPoly* out, const ZMlKemPoly* a, const ZMlKemPoly* b) {
    for (int i = 0; i < 64; ++i) {
        for (int half = 0; half < 2; ++half) {
            // Pairs 4i, 4i+1 multiply modulo X^2 - zeta, pairs 4i+2, 4i+3
            // modulo X^2 + zeta.
            const int32_t gamma = half ? kQ - kZetas[64 + i] : kZetas[64 + i];
            const int j = 4 * i + 2 * half;
            // All four inputs are read before anything is written, which is what permits out to
            // alias a or b.
            const int32_t a0 = a->c[j], a1 = a->c[j + 1], b0 = b->c[j], b1 = b->c[j + 1];
            // The inner Reduce is required: a product of three coefficients can reach about 3.7 *
            // 10^10 and would overflow 32 bits.
            const int16_t high = Reduce(Reduce(a1 * b1) * gamma);
            out->c[j] = AddMod(Reduce(a0 * b0), high);
            out->c[j + 1] = Reduce(a0 * b1 + a1 * b0);
        }
    }
}

void PolyAdd(ZMlKemPoly* out, const ZMlKemPoly* a, const ZMlKemPoly* b) {
    for (int j = 0; j < 256; ++j)
        out->c[j] = AddMod(a->c[j], b->c[j]);
}

void PolySub(ZMlKemPoly* out, const ZMlKemPoly* a, const ZMlKemPoly* b) {
    for (int j = 0; j < 256; ++j)
        out->c[j] = SubMod(a->c[j], b->c[j]);
}

} // namespace ZMlKem768
