/*
 * Implements edwards25519 point arithmetic and scalar reduction modulo L. Points are held as X, Y,
 * Z, T with x = X / Z, y = Y / Z and T = X Y / Z; routines that output a point must keep T in
 * step, since PointAdd depends on it. ScalarMultBase serves secret scalars with constant-time
 * lookups and wiped working values, while DoubleScalarMultVartime branches on digits and suits
 * public ones only.
 */
#include "ZEd25519Point.h"

#include "ZConstTime.h"
#include "ZEd25519Params.h"
#include "ZSecureZero.h"

namespace ZEd25519 {

namespace {

typedef ZFe25519 Fe;

void PointBase(ZEd25519Point& out) {
    out.X = kEd25519Bx;
    out.Y = kEd25519By;
    Fe::One(out.Z);
    out.T = kEd25519Bt;
}

} // namespace

void PointIdentity(ZEd25519Point& out) {
    Fe::Zero(out.X);
    Fe::One(out.Y);
    Fe::One(out.Z);
    Fe::Zero(out.T);
}

// The formula also holds for equal points and for the identity, so callers need no special cases.
// `out` is written only after the last read of p and q, so it may be the same object as either.
void PointAdd(ZEd25519Point& out, const ZEd25519Point& p, const ZEd25519Point& q) {
    Fe a, b, c, d, t, e, f, g, h;
    Fe::Sub(a, p.Y, p.X);
    Fe::Sub(t, q.Y, q.X);
    Fe::Mul(a, a, t);
    Fe::Add(b, p.Y, p.X);
    Fe::Add(t, q.Y, q.X);
    Fe::Mul(b, b, t);
    Fe::Mul(c, p.T, q.T);
    Fe::Mul(c, c, kEd25519D2);
    Fe::Mul(d, p.Z, q.Z);
    Fe::Add(d, d, d);
    Fe::Sub(e, b, a);
    Fe::Sub(f, d, c);
    Fe::Add(g, d, c);
    Fe::Add(h, b, a);
    Fe::Mul(out.X, e, f);
    Fe::Mul(out.Y, g, h);
    Fe::Mul(out.T, e, h);
    Fe::Mul(out.Z, f, g);
}

void PointDouble(ZEd25519Point& out, const ZEd25519Point& p) {
    Fe a, b, c, e, f, g, h, t;
    Fe::Square(a, p.X);
    Fe::Square(b, p.Y);
    Fe::Square(c, p.Z);
    Fe::Add(c, c, c);
    Fe::Add(h, a, b);
    Fe::Add(t, p.X, p.Y);
    Fe::Square(t, t);
    Fe::Sub(e, h, t);
    Fe::Sub(g, a, b);
    Fe::Add(f, c, g);
    Fe::Mul(out.X, e, f);
    Fe::Mul(out.Y, g, h);
    Fe::Mul(out.T, e, h);
    Fe::Mul(out.Z, f, g);
}

void ScalarMultBase(ZEd25519Point& out, const uint8_t s[32]) {
    ZEd25519Point table[16], entry, acc, base;
    PointBase(base);
    PointIdentity(table[0]);
    table[1] = base;
    for (int i = 2; i < 16; ++i) {
        if (i & 1)
            PointAdd(table[i], table[i - 1], base);
        else
            PointDouble(table[i], table[i / 2]);
    }
    // Rows of 20 limbs: X, Y, Z, T.
    static_assert(sizeof(ZEd25519Point) == 20 * sizeof(uint64_t));
    const uint64_t* rows = &table[0].X.v[0];
    // Nibble 63 seeds the accumulator; each later nibble costs four doublings (times 16) and one
    // addition. For a low byte of A7, n = 1 adds 10 B and n = 0 adds 7 B, giving 16 * 10 + 7 =
    // 167.
    ZConstTime::Lookup64(rows, 20, s[31] >> 4, &acc.X.v[0]);
    for (int n = 62; n >= 0; --n) {
        for (int i = 0; i < 4; ++i)
            PointDouble(acc, acc);
        uint32_t nibble = (n & 1) ? s[n / 2] >> 4 : s[n / 2] & 15;
        ZConstTime::Lookup64(rows, 20, nibble, &entry.X.v[0]);
        // Runs for a zero nibble too, adding the identity from table[0], so the sequence of
        // operations does not depend on the scalar.
        PointAdd(acc, acc, entry);
    }
    out = acc;
    ZSecureZero(table, sizeof table);
    ZSecureZero(&entry, sizeof entry);
    ZSecureZero(&acc, sizeof acc);
}

void DoubleScalarMultVartime(ZEd25519Point& out, const uint8_t a[32], const uint8_t b[32],
                             const ZEd25519Point& p) {
    // table[4i + j] = i*P + j*B
    ZEd25519Point table[16], acc;
    PointIdentity(table[0]);
    PointBase(table[1]);
    PointDouble(table[2], table[1]);
    PointAdd(table[3], table[2], table[1]);
    table[4] = p;
    PointDouble(table[8], p);
    PointAdd(table[12], table[8], p);
    for (int i = 4; i < 16; i += 4)
        for (int j = 1; j < 4; ++j)
            PointAdd(table[i + j], table[i], table[j]);

    bool started = false;
    PointIdentity(acc);
    for (int n = 127; n >= 0; --n) {
        int shift = 2 * (n % 4);
        // b selects the multiple of P and a that of B: b digit 2 with a digit 3 gives 4 * 2 + 3 =
        // 11, the entry for 2P + 3B.
        int digit = 4 * ((b[n / 4] >> shift) & 3) + ((a[n / 4] >> shift) & 3);
        if (started) {
            PointDouble(acc, acc);
            PointDouble(acc, acc);
            if (digit) PointAdd(acc, acc, table[digit]);
        } else if (digit) {
            acc = table[digit];
            started = true;
        }
    }
    out = acc;
}

void PointEncode(uint8_t out[32], const ZEd25519Point& p) {
    Fe zi, x, y;
    Fe::Invert(zi, p.Z);
    Fe::Mul(x, p.X, zi);
    Fe::Mul(y, p.Y, zi);
    Fe::ToBytes(out, y);
    out[31] |= (uint8_t)(Fe::IsNegative(x) << 7);
    ZSecureZero(&zi, sizeof zi);
    ZSecureZero(&x, sizeof x);
    ZSecureZero(&y, sizeof y);
}

bool PointDecodeNegated(ZEd25519Point& out, const uint8_t in[32]) {
    // y >= p: 0x7f, thirty 0xff, and a low byte from 0xed.
    if ((in[31] & 0x7F) == 0x7F) {
        bool allFF = true;
        for (int i = 1; i < 31; ++i)
            allFF = allFF && in[i] == 0xFF;
        if (allFF && in[0] >= 0xED) return false;
    }
    Fe u, v, v3, vxx, t;
    Fe::FromBytes(out.Y, in);
    Fe::One(out.Z);
    Fe::Square(u, out.Y);
    Fe::Mul(v, u, kEd25519D);
    Fe::Sub(u, u, out.Z); // y^2 - 1
    Fe::Add(v, v, out.Z); // d y^2 + 1
    Fe::Square(v3, v);
    Fe::Mul(v3, v3, v); // v^3
    Fe::Square(out.X, v3);
    Fe::Mul(out.X, out.X, v);
    Fe::Mul(out.X, out.X, u); // u v^7
    Fe::Pow22523(out.X, out.X);
    Fe::Mul(out.X, out.X, v3);
    Fe::Mul(out.X, out.X, u); // u v^3 (u v^7)^((p-5)/8)

    Fe::Square(vxx, out.X);
    Fe::Mul(vxx, vxx, v);
    // If u / v is a square, v x^2 is u or -u; in the second case multiplying by the square root of
    // -1 corrects the root. If neither fits, y belongs to no point on the curve.
    if (!Fe::Equal(vxx, u)) {
        Fe::Mul(out.X, out.X, kEd25519SqrtM1);
        Fe::Square(vxx, out.X);
        Fe::Mul(vxx, vxx, v);
        if (!Fe::Equal(vxx, u)) return false;
    }
    bool sign = in[31] >> 7;
    if (sign && Fe::IsZero(out.X)) return false;
    // Equal signs trigger the negation because the result is the negative of the encoded point.
    if (sign == Fe::IsNegative(out.X)) {
        Fe::Neg(t, out.X);
        out.X = t;
    }
    Fe::Mul(out.T, out.X, out.Y);
    return true;
}

bool HasSmallOrder(const ZEd25519Point& p) {
    ZEd25519Point q;
    // Three doublings give 8p, which is the identity exactly when the order of p divides 8.
    PointDouble(q, p);
    PointDouble(q, q);
    PointDouble(q, q);
    return Fe::IsZero(q.X) && Fe::Equal(q.Y, q.Z);
}

namespace {
// L = 2^252 + 27742317777372353535851937790883648493, little-endian digits.
const int64_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                        0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
} // namespace

void ReduceModL(uint8_t out[32], int64_t x[64]) {
    int64_t carry;
    for (int i = 63; i >= 32; --i) {
        carry = 0;
        int j;
        for (j = i - 32; j < i - 12; ++j) {
            // 16 L = 2^256 + 16 (L - 2^252), so subtracting 16 x[i] L at offset i - 32 cancels
            // digit i and changes only lower ones.
            x[j] += carry - 16 * x[i] * kL[j - (i - 32)];
            carry = (x[j] + 128) >> 8;
            x[j] -= carry * 256;
        }
        x[j] += carry;
        x[i] = 0;
    }
    carry = 0;
    for (int j = 0; j < 32; ++j) {
        // x[31] >> 4 estimates the quotient by 2^252; x[31] stays unchanged until j = 31, so each
        // digit uses the same estimate.
        x[j] += carry - (x[31] >> 4) * kL[j];
        carry = x[j] >> 8;
        x[j] &= 255;
    }
    // A total below zero ends with carry -1, and this step then adds L back.
    for (int j = 0; j < 32; ++j)
        x[j] -= carry * kL[j];
    for (int i = 0; i < 32; ++i) {
        if (i < 31) x[i + 1] += x[i] >> 8;
        out[i] = (uint8_t)(x[i] & 255);
    }
}

} // namespace ZEd25519
