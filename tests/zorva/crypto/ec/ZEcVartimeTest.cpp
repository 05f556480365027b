// The verifier's variable-time path (Jacobian formulas, signed windows, the
// generated base-point table, the x comparison without inversion) against
// the complete projective formulas the constant-time code uses.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ZEcBaseTable.h"
#include "ZEcInverse.h"
#include "ZEcJacobian.h"
#include "ZEcNistParams.h"
#include "ZEcWnaf.h"

namespace {

using namespace ZEcField;

template <int N>
struct VartimeCurve;
template <>
struct VartimeCurve<8> {
    static const ZEcCurve<8>& Get() { return kZP256Curve; }
};
template <>
struct VartimeCurve<12> {
    static const ZEcCurve<12>& Get() { return kZP384Curve; }
};
template <>
struct VartimeCurve<18> {
    static const ZEcCurve<18>& Get() { return kZP521Curve; }
};

template <int N>
struct Scalar {
    uint32_t w[N] = {};
};

template <int N>
Scalar<N> Small(uint32_t v) {
    Scalar<N> s;
    s.w[0] = v;
    return s;
}

template <int N>
Scalar<N> Pow2(int bit) {
    Scalar<N> s;
    s.w[bit / 32] = 1u << (bit % 32);
    return s;
}

// a + b (or a - b) as plain N-word integers; the cases keep them below n.
template <int N>
Scalar<N> Plus(const Scalar<N>& a, const Scalar<N>& b, bool subtract = false) {
    Scalar<N> s;
    int64_t carry = 0;
    for (int j = 0; j < N; ++j) {
        int64_t v = (int64_t)a.w[j] + (subtract ? -(int64_t)b.w[j] : (int64_t)b.w[j]) + carry;
        s.w[j] = (uint32_t)v;
        carry = v >> 32;
    }
    return s;
}

template <int N>
Scalar<N> OrderMinus(uint32_t v) {
    Scalar<N> n;
    for (int j = 0; j < N; ++j)
        n.w[j] = VartimeCurve<N>::Get().n.m[j];
    return Plus<N>(n, Small<N>(v), true);
}

// A uniform scalar below n.
template <int N>
Scalar<N> RandomScalar(std::mt19937_64& rng) {
    const ZEcCurve<N>& c = VartimeCurve<N>::Get();
    int top = 32 * N - 1;
    while (!((c.n.m[top / 32] >> (top % 32)) & 1))
        --top;
    for (;;) {
        Scalar<N> s;
        for (int j = 0; j < N; ++j)
            s.w[j] = (uint32_t)rng();
        for (int bit = top + 1; bit < 32 * N; ++bit)
            s.w[bit / 32] &= ~(1u << (bit % 32));
        if (Less<N>(s.w, c.n.m)) return s;
    }
}

// k * G by the constant-time ladder, affine.
template <int N>
void MultipleOfG(uint32_t* x, uint32_t* y, const Scalar<N>& k) {
    const ZEcCurve<N>& c = VartimeCurve<N>::Get();
    ZEcPoint<N> g, r;
    ZEcPoints::FromAffine<N>(g, c.gx, c.gy, c);
    ZEcPoints::ScalarMult<N>(r, k.w, g, c);
    ASSERT_TRUE(ZEcPoints::ToAffine<N>(x, y, r, c));
}

// The plain double multiplication the verifier used before the windows:
// two-bit digits of both scalars over a 16-entry table of i Q + j G,
// complete projective additions throughout.
template <int N>
void ReferenceDoubleMult(ZEcPoint<N>& out, const uint32_t* u1, const uint32_t* u2,
                         const uint32_t* qx, const uint32_t* qy) {
    const ZEcCurve<N>& c = VartimeCurve<N>::Get();
    ZEcPoint<N> table[16];
    ZEcPoints::SetIdentity<N>(table[0], c);
    ZEcPoints::FromAffine<N>(table[1], c.gx, c.gy, c);
    ZEcPoints::Double<N>(table[2], table[1], c);
    ZEcPoints::Add<N>(table[3], table[2], table[1], c);
    ZEcPoints::FromAffine<N>(table[4], qx, qy, c);
    ZEcPoints::Double<N>(table[8], table[4], c);
    ZEcPoints::Add<N>(table[12], table[8], table[4], c);
    for (int i = 4; i < 16; i += 4)
        for (int j = 1; j < 4; ++j)
            ZEcPoints::Add<N>(table[i + j], table[i], table[j], c);
    ZEcPoints::SetIdentity<N>(out, c);
    for (int pos = 16 * N - 1; pos >= 0; --pos) {
        int shift = 2 * (pos % 16);
        uint32_t digit = 4 * ((u2[pos / 16] >> shift) & 3) + ((u1[pos / 16] >> shift) & 3);
        ZEcPoints::Double<N>(out, out, c);
        ZEcPoints::Double<N>(out, out, c);
        ZEcPoints::Add<N>(out, out, table[digit], c);
    }
}

template <int N>
class VartimeFixture : public ::testing::Test {
protected:
    std::mt19937_64 rng{0x5eed0000u + N};

    // u1 G + u2 Q by both paths: the same point, or infinity on both.
    void ExpectSameSum(const Scalar<N>& u1, const Scalar<N>& u2, const uint32_t* qx,
                       const uint32_t* qy) {
        const ZEcCurve<N>& c = VartimeCurve<N>::Get();
        ZEcPoint<N> ref;
        ReferenceDoubleMult<N>(ref, u1.w, u2.w, qx, qy);
        ZEcJacobianPoint<N> sum;
        ZEcVartime::DoubleScalarMult<N>(sum, u1.w, u2.w, qx, qy, c);
        uint32_t rx[N], ry[N], x[N], y[N];
        bool refFinite = ZEcPoints::ToAffine<N>(rx, ry, ref, c);
        ASSERT_EQ(ZEcVartime::ToAffine<N>(x, y, sum, c), refFinite);
        if (!refFinite) return;
        for (int j = 0; j < N; ++j) {
            ASSERT_EQ(x[j], rx[j]) << "word " << j;
            ASSERT_EQ(y[j], ry[j]) << "word " << j;
        }
    }
};

using Widths = ::testing::Types<std::integral_constant<int, 8>, std::integral_constant<int, 12>,
                                std::integral_constant<int, 18>>;
template <typename T>
class ZEcVartimeOf : public VartimeFixture<T::value> {};
TYPED_TEST_SUITE(ZEcVartimeOf, Widths);

TYPED_TEST(ZEcVartimeOf, BaseTableHoldsTheOddMultiplesOfG) {
    constexpr int N = TypeParam::value;
    const ZEcAffinePoint<N>* table = ZEcBaseTable<N>();
    for (int i = 0; i < kZEcBaseTableSize; ++i) {
        uint32_t x[N], y[N];
        MultipleOfG<N>(x, y, Small<N>(2 * i + 1));
        for (int j = 0; j < N; ++j) {
            ASSERT_EQ(table[i].x[j], x[j]) << (2 * i + 1) << "G word " << j;
            ASSERT_EQ(table[i].y[j], y[j]) << (2 * i + 1) << "G word " << j;
        }
    }
}

TYPED_TEST(ZEcVartimeOf, WindowDigitsSumToTheScalar) {
    constexpr int N = TypeParam::value;
    constexpr int kBits = 32 * N;
    for (int w : {2, 5, 8}) {
        for (int round = 0; round < 50; ++round) {
            Scalar<N> k = round == 0 ? OrderMinus<N>(1) : RandomScalar<N>(this->rng);
            int8_t digits[kBits + 8];
            int length = ZEcWnaf(digits, k.w, kBits, w);
            ASSERT_LE(length, kBits + w);
            // Horner from the top, digit by digit, as the verifier walks them.
            Scalar<N> sum;
            for (int i = length - 1; i >= 0; --i) {
                sum = Plus<N>(sum, sum);
                int d = digits[i];
                if (d) {
                    ASSERT_EQ(d & 1, 1);
                    ASSERT_LT(d < 0 ? -d : d, 1 << (w - 1));
                    for (int gap = 1; gap < w && i + gap < length; ++gap)
                        ASSERT_EQ(digits[i + gap], 0);
                }
                sum = Plus<N>(sum, Small<N>((uint32_t)(d < 0 ? -d : d)), d < 0);
            }
            ASSERT_EQ(length > 0, !IsZero<N>(k.w));
            for (int j = 0; j < N; ++j)
                ASSERT_EQ(sum.w[j], k.w[j]) << "w " << w << " word " << j;
        }
    }
}

TYPED_TEST(ZEcVartimeOf, DoubleMultMatchesThePlainLadderOnEdgeScalars) {
    constexpr int N = TypeParam::value;
    const ZEcCurve<N>& c = VartimeCurve<N>::Get();
    uint32_t negGy[N], zero[N] = {}, twoGx[N], twoGy[N], qx[N], qy[N];
    ModSub<N>(negGy, zero, c.gy, c.p);
    MultipleOfG<N>(twoGx, twoGy, Small<N>(2));
    MultipleOfG<N>(qx, qy, RandomScalar<N>(this->rng));

    const Scalar<N> edges[] = {Small<N>(0),      Small<N>(1),
                               Small<N>(2),      Small<N>(3),
                               Small<N>(127),    Small<N>(129),
                               OrderMinus<N>(1), OrderMinus<N>(2),
                               Pow2<N>(100),     Plus<N>(Pow2<N>(200), Small<N>(1)),
                               Pow2<N>(7)};
    // Q = G, -G, 2G and a random point: equal and opposite addends, sums
    // that pass through infinity (u1 = u2 with Q = -G cancels at every
    // shared digit), and doublings hidden in additions.
    const uint32_t* qs[][2] = {{c.gx, c.gy}, {c.gx, negGy}, {twoGx, twoGy}, {qx, qy}};
    for (const auto& q : qs)
        for (const Scalar<N>& u1 : edges)
            for (const Scalar<N>& u2 : edges) {
                SCOPED_TRACE(::testing::Message() << "u1 " << u1.w[0] << " u2 " << u2.w[0]);
                this->ExpectSameSum(u1, u2, q[0], q[1]);
            }
    // u1 + u2 = n with Q = G: the sum is infinity.
    Scalar<N> u2 = RandomScalar<N>(this->rng);
    Scalar<N> n;
    for (int j = 0; j < N; ++j)
        n.w[j] = c.n.m[j];
    this->ExpectSameSum(Plus<N>(n, u2, true), u2, c.gx, c.gy);
}

TYPED_TEST(ZEcVartimeOf, DoubleMultMatchesThePlainLadderOnRandomScalars) {
    constexpr int N = TypeParam::value;
    for (int round = 0; round < 12; ++round) {
        uint32_t qx[N], qy[N];
        MultipleOfG<N>(qx, qy, RandomScalar<N>(this->rng));
        this->ExpectSameSum(RandomScalar<N>(this->rng), RandomScalar<N>(this->rng), qx, qy);
    }
}

// Points whose x lies in [n, p): x mod n is x - n, the case the comparison
// handles with r + n. Found by trying x = n + t until x^3 - 3x + b is a
// square (p = 3 mod 4 for all three curves, so y = rhs^((p + 1) / 4)).
TYPED_TEST(ZEcVartimeOf, XComparisonWithoutInversion) {
    constexpr int N = TypeParam::value;
    const ZEcCurve<N>& c = VartimeCurve<N>::Get();
    Scalar<N> exponent;
    for (int j = 0; j < N; ++j)
        exponent.w[j] = c.p.m[j];
    exponent = Plus<N>(exponent, Small<N>(1));
    for (int j = 0; j < N; ++j)
        exponent.w[j] = (exponent.w[j] >> 2) | (j + 1 < N ? exponent.w[j + 1] << 30 : 0);

    int found = 0;
    for (uint32_t t = 0; found < 4 && t < 64; ++t) {
        Scalar<N> x = Plus<N>(OrderMinus<N>(0), Small<N>(t));
        uint32_t xm[N], rhs[N], y[N], check[N], three[N];
        ToMont<N>(xm, x.w, c.p);
        MontMul<N>(rhs, xm, xm, c.p);
        MontMul<N>(rhs, rhs, xm, c.p);
        ModAdd<N>(three, xm, xm, c.p);
        ModAdd<N>(three, three, xm, c.p);
        ModSub<N>(rhs, rhs, three, c.p);
        ModAdd<N>(rhs, rhs, c.b, c.p);
        for (int j = 0; j < N; ++j)
            y[j] = c.p.one[j];
        for (int bit = 32 * N - 1; bit >= 0; --bit) {
            MontMul<N>(y, y, y, c.p);
            if ((exponent.w[bit / 32] >> (bit % 32)) & 1) MontMul<N>(y, y, rhs, c.p);
        }
        MontMul<N>(check, y, y, c.p);
        if (!Equal<N>(check, rhs)) continue;
        ++found;

        // The same point with a random Z: X = x Z^2, Y = y Z^3.
        Scalar<N> z = RandomScalar<N>(this->rng);
        ZEcJacobianPoint<N> pt;
        uint32_t zz[N];
        ToMont<N>(pt.z, z.w, c.p);
        MontMul<N>(zz, pt.z, pt.z, c.p);
        MontMul<N>(pt.x, xm, zz, c.p);
        MontMul<N>(zz, zz, pt.z, c.p);
        MontMul<N>(pt.y, y, zz, c.p);
        EXPECT_TRUE(ZEcVartime::XModOrderEquals<N>(pt, Small<N>(t).w, c)) << "t " << t;
        EXPECT_FALSE(ZEcVartime::XModOrderEquals<N>(pt, Small<N>(t + 1).w, c)) << "t " << t;
        EXPECT_FALSE(ZEcVartime::XModOrderEquals<N>(pt, OrderMinus<N>(1).w, c)) << "t " << t;
    }
    EXPECT_GT(found, 0);

    // An ordinary point: r = x matches, r = x + 1 does not, infinity never.
    ZEcJacobianPoint<N> g;
    ZEcVartime::FromAffine<N>(g, c.gx, c.gy, c);
    ZEcVartime::Double<N>(g, g, c);
    ZEcVartime::Add<N>(g, g, g, c); // 4G, Z far from 1
    uint32_t ax[N], ay[N];
    Scalar<N> plain;
    ASSERT_TRUE(ZEcVartime::ToAffine<N>(ax, ay, g, c));
    FromMont<N>(plain.w, ax, c.p);
    ReduceOnce<N>(plain.w, plain.w, c.n);
    EXPECT_TRUE(ZEcVartime::XModOrderEquals<N>(g, plain.w, c));
    EXPECT_FALSE(ZEcVartime::XModOrderEquals<N>(g, Plus<N>(plain, Small<N>(1)).w, c));
    ZEcJacobianPoint<N> infinity = {};
    EXPECT_FALSE(ZEcVartime::XModOrderEquals<N>(infinity, plain.w, c));
}

// The verifier's inverse of a public value against the constant-time
// exponentiation, modulo n and p, on edge and random values.
TYPED_TEST(ZEcVartimeOf, VartimeInverseMatchesTheExponentiation) {
    constexpr int N = TypeParam::value;
    const ZEcCurve<N>& c = VartimeCurve<N>::Get();
    for (const ZEcModulus<N>* m : {&c.n, &c.p}) {
        Scalar<N> mod;
        for (int j = 0; j < N; ++j)
            mod.w[j] = m->m[j];
        std::vector<Scalar<N>> values = {Small<N>(1),
                                         Small<N>(2),
                                         Small<N>(3),
                                         Pow2<N>(255),
                                         Plus<N>(mod, Small<N>(1), true),
                                         Plus<N>(mod, Small<N>(2), true)};
        for (int i = 0; i < 20; ++i)
            values.push_back(RandomScalar<N>(this->rng)); // below n, so below p too
        for (const Scalar<N>& a : values) {
            if (IsZero<N>(a.w)) continue;
            uint32_t want[N], got[N];
            ToMont<N>(want, a.w, *m);
            Invert<N>(want, want, *m);
            FromMont<N>(want, want, *m);
            ZEcInvertVartime<N>(got, a.w, *m);
            for (int j = 0; j < N; ++j)
                ASSERT_EQ(got[j], want[j]) << "a " << a.w[0] << " word " << j;
        }
    }
}

} // namespace
