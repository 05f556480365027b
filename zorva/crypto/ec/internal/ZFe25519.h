// Elements of GF(2^255 - 19): five 64-bit limbs of radix 2^51, least
// significant first. Limbs stay loosely reduced (a little over 51 bits);
// only ToBytes produces the canonical value. Every operation is constant
// time and out may alias any input.
#pragma once

#include <cstdint>

struct ZFe25519 {
    uint64_t v[5];

    static void Zero(ZFe25519& h);
    static void One(ZFe25519& h);
    // Bit 255 is ignored; values from p to 2^255 - 1 are read modulo p.
    static void FromBytes(ZFe25519& h, const uint8_t s[32]);
    // Canonical little-endian encoding, bit 255 zero.
    static void ToBytes(uint8_t s[32], const ZFe25519& h);

    // Add leaves the limbs uncarried: feed its result to Mul, Square or Sub,
    // never to a second Add.
    static void Add(ZFe25519& h, const ZFe25519& f, const ZFe25519& g);
    // f + 4p - g, carried once, so no limb goes negative.
    static void Sub(ZFe25519& h, const ZFe25519& f, const ZFe25519& g);
    static void Neg(ZFe25519& h, const ZFe25519& f);
    static void Mul(ZFe25519& h, const ZFe25519& f, const ZFe25519& g);
    static void Square(ZFe25519& h, const ZFe25519& f);
    // h = f * n for a small constant n below 2^20.
    static void MulSmall(ZFe25519& h, const ZFe25519& f, uint32_t n);

    // z^(2^250 - 1) and z^11: the shared start of inversion and square roots.
    static void PowChain(ZFe25519& z250, ZFe25519& z11, const ZFe25519& z);
    // z^(p - 2); z = 0 gives 0.
    static void Invert(ZFe25519& out, const ZFe25519& z);
    // z^((p - 5) / 8) = z^(2^252 - 3).
    static void Pow22523(ZFe25519& out, const ZFe25519& z);

    // Low bit of the canonical encoding.
    static bool IsNegative(const ZFe25519& f);
    // Equality of the canonical encodings.
    static bool Equal(const ZFe25519& f, const ZFe25519& g);
    static bool IsZero(const ZFe25519& f);
    // Exchanges f and g when flag is set, by mask.
    static void Swap(ZFe25519& f, ZFe25519& g, uint32_t flag);
};
