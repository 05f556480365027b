/*
 * X25519 key agreement by a Montgomery ladder on u-coordinates over ZFe25519. ScalarMult does the
 * work for both PublicKey, which uses the base point u = 9, and SharedSecret, which also refuses
 * an all-zero result.
 */
#include "ZX25519.h"

#include "ZConstTime.h"
#include "ZFe25519.h"
#include "ZSecureZero.h"

namespace ZX25519 {

void ScalarMult(const uint8_t* scalar, const uint8_t* u, uint8_t* out) {
    if (!out) return;
    if (!scalar || !u) {
        ZSecureZero(out, 32);
        return;
    }
    uint8_t k[32];
    for (int i = 0; i < 32; ++i)
        k[i] = scalar[i];
    // Makes the scalar a multiple of 8, which cancels small-order parts of the point, then clears
    // bit 255 and sets bit 254.
    k[0] &= 0xF8;
    k[31] = (uint8_t)((k[31] & 0x3F) | 0x40);

    ZFe25519 x1, x2, z2, x3, z3, a, aa, b, bb, e, c, d, da, cb;
    ZFe25519::FromBytes(x1, u);
    ZFe25519::One(x2);
    ZFe25519::Zero(z2);
    x3 = x1;
    ZFe25519::One(z3);
    uint32_t swap = 0;
    for (int t = 254; t >= 0; --t) {
        uint32_t bit = (k[t / 8] >> (t % 8)) & 1;
        // Swaps only when the bit differs from the one before: bits 1, 1 give swap 1, then 0. The
        // pairs stay crossed until a later swap.
        swap ^= bit;
        ZFe25519::Swap(x2, x3, swap);
        ZFe25519::Swap(z2, z3, swap);
        swap = bit;

        ZFe25519::Add(a, x2, z2);
        ZFe25519::Square(aa, a);
        ZFe25519::Sub(b, x2, z2);
        ZFe25519::Square(bb, b);
        ZFe25519::Sub(e, aa, bb);
        ZFe25519::Add(c, x3, z3);
        ZFe25519::Sub(d, x3, z3);
        ZFe25519::Mul(da, d, a);
        ZFe25519::Mul(cb, c, b);
        ZFe25519::Add(x3, da, cb);
        ZFe25519::Square(x3, x3);
        ZFe25519::Sub(z3, da, cb);
        ZFe25519::Square(z3, z3);
        // The two ladder points keep differing by the input point, which is why x1 enters here.
        ZFe25519::Mul(z3, z3, x1);
        ZFe25519::Mul(x2, aa, bb);
        // The constant is (486662 - 2) / 4, from the curve's coefficient.
        ZFe25519::MulSmall(z2, e, 121665);
        ZFe25519::Add(z2, z2, aa);
        ZFe25519::Mul(z2, z2, e);
    }
    ZFe25519::Swap(x2, x3, swap);
    ZFe25519::Swap(z2, z3, swap);

    // z2 = 0 (small-order input) makes the inverse 0 and the result 0.
    ZFe25519::Invert(z2, z2);
    ZFe25519::Mul(x2, x2, z2);
    ZFe25519::ToBytes(out, x2);

    ZSecureZero(k, sizeof k);
    ZFe25519* wipe[] = {&x1, &x2, &z2, &x3, &z3, &a, &aa, &b, &bb, &e, &c, &d, &da, &cb};
    for (ZFe25519* w : wipe)
        ZSecureZero(w, sizeof *w);
}

void PublicKey(const uint8_t* priv, uint8_t* out) {
    static const uint8_t kBase[32] = {9};
    ScalarMult(priv, kBase, out);
}

bool SharedSecret(const uint8_t* priv, const uint8_t* peer, uint8_t* out) {
    if (!out) return false;
    if (!priv || !peer) {
        ZSecureZero(out, 32);
        return false;
    }
    ScalarMult(priv, peer, out);
    // A small-order peer gives zero for every private key, so the result would hold no secret.
    if (ZConstTimeIsZero(out, 32)) {
        ZSecureZero(out, 32);
        return false;
    }
    return true;
}

} // namespace ZX25519
