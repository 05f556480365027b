/*
 * Implements lattice encryption with vectors of three polynomials, doing the matrix products in
 * the transform domain. Key generation publishes t = A s + e with the seed of A; encryption hides
 * the message in v behind t and a fresh vector y; decryption subtracts s times u from v, leaving
 * the message plus small noise. A is never stored: its entries are regenerated from rho as each
 * row is needed.
 */
#include "ZMlKemPke.h"

#include "ZMlKemCodec.h"
#include "ZMlKemPoly.h"
#include "ZMlKemSample.h"
#include "ZSecureZero.h"
#include "ZSha3.h"

#include <cstring>

namespace ZMlKem768 {

namespace {

// out = sum over j of A-hat entry times v[j]: row `row` of A-hat, or of its
// transpose for encryption. `entry` is the caller's scratch polynomial.
void MatrixRow(ZMlKemPoly* out, const uint8_t rho[32], int row, bool transposed,
               const ZMlKemPoly v[kK], ZMlKemPoly* entry) {
    memset(out, 0, sizeof *out);
    for (int j = 0; j < kK; ++j) {
        // Swapping the two index bytes is all it takes to read the transpose.
        if (transposed)
            SampleNtt(entry, rho, uint8_t(row), uint8_t(j));
        else
            SampleNtt(entry, rho, uint8_t(j), uint8_t(row));
        PolyMulNtt(entry, entry, &v[j]);
        PolyAdd(out, out, entry);
    }
}

} // namespace

void PkeKeyGen(const uint8_t d[32], uint8_t ek[1184], uint8_t dkPke[1152]) {
    uint8_t seed[33];
    memcpy(seed, d, 32);
    seed[32] = kK; // domain separation by the module rank
    uint8_t rhoSigma[64];
    // The first half, rho, is published in ek; the second, sigma, seeds the secret noise and must
    // stay private.
    ZSha3::Sha512(seed, sizeof seed, rhoSigma);
    const uint8_t* rho = rhoSigma;
    const uint8_t* sigma = rhoSigma + 32;

    ZMlKemPoly s[kK], t, e, entry;
    for (int i = 0; i < kK; ++i) {
        // Each noise polynomial needs its own counter byte, or two would come out identical: s
        // takes 0 to 2 and e takes 3 to 5.
        SamplePolyCbd(&s[i], sigma, uint8_t(i));
        Ntt(&s[i]);
    }
    for (int i = 0; i < kK; ++i) {
        MatrixRow(&t, rho, i, false, s, &entry);
        SamplePolyCbd(&e, sigma, uint8_t(kK + i));
        Ntt(&e);
        PolyAdd(&t, &t, &e);
        // Both t and s are stored in transform form, so no inverse transform is needed here.
        ByteEncode12(&t, ek + 384 * i);
        ByteEncode12(&s[i], dkPke + 384 * i);
    }
    memcpy(ek + 384 * kK, rho, 32);

    ZSecureZero(seed, sizeof seed);
    ZSecureZero(rhoSigma, sizeof rhoSigma);
    ZSecureZero(s, sizeof s);
    ZSecureZero(&e, sizeof e);
    ZSecureZero(&t, sizeof t);
    // The scratch polynomial last held a product with s, so it is wiped as a secret.
    ZSecureZero(&entry, sizeof entry);
}

void PkeEncrypt(const uint8_t ek[1184], const uint8_t m[32], const uint8_t r[32], uint8_t c[1088]) {
    const uint8_t* rho = ek + 384 * kK;
    ZMlKemPoly y[kK], acc, noise, entry;
    for (int i = 0; i < kK; ++i) {
        SamplePolyCbd(&y[i], r, uint8_t(i));
        Ntt(&y[i]);
    }
    // Computes u = A^T y + noise, leaving the transform domain first because the noise is added to
    // plain coefficients; its three parts take 960 bytes.
    for (int i = 0; i < kK; ++i) {
        MatrixRow(&acc, rho, i, true, y, &entry);
        InvNtt(&acc);
        SamplePolyCbd(&noise, r, uint8_t(kK + i));
        PolyAdd(&acc, &acc, &noise);
        CompressEncode10(&acc, c + 320 * i);
    }
    // Computes v = t y + noise + message, with counter byte 6 for the noise, and stores it in the
    // last 128 bytes.
    memset(&acc, 0, sizeof acc);
    for (int j = 0; j < kK; ++j) {
        ByteDecode12(ek + 384 * j, &entry);
        PolyMulNtt(&entry, &entry, &y[j]);
        PolyAdd(&acc, &acc, &entry);
    }
    InvNtt(&acc);
    SamplePolyCbd(&noise, r, uint8_t(2 * kK));
    PolyAdd(&acc, &acc, &noise);
    MessageToPoly(m, &entry);
    PolyAdd(&acc, &acc, &entry);
    CompressEncode4(&acc, c + 320 * kK);

    ZSecureZero(y, sizeof y);
    ZSecureZero(&acc, sizeof acc);
    ZSecureZero(&noise, sizeof noise);
    ZSecureZero(&entry, sizeof entry);
}

void PkeDecrypt(const uint8_t dkPke[1152], const uint8_t c[1088], uint8_t m[32]) {
    ZMlKemPoly acc, u, s;
    memset(&acc, 0, sizeof acc);
    for (int i = 0; i < kK; ++i) {
        // Compression works on plain coefficients, so u has to be transformed again before it can
        // be multiplied by s-hat.
        ByteDecode10(c + 320 * i, &u);
        Ntt(&u);
        ByteDecode12(dkPke + 384 * i, &s);
        PolyMulNtt(&u, &u, &s);
        PolyAdd(&acc, &acc, &u);
    }
    InvNtt(&acc);
    // From here u holds the decoded v, not the vector part it held in the loop.
    ByteDecode4(c + 320 * kK, &u);
    PolySub(&u, &u, &acc);
    PolyToMessage(&u, m);

    ZSecureZero(&acc, sizeof acc);
    ZSecureZero(&u, sizeof u);
    ZSecureZero(&s, sizeof s);
}

bool CheckEncapsKey(const uint8_t ek[1184]) {
    uint32_t bad = 0;
    for (int i = 0; i < 384 * kK; i += 3) {
        const int32_t d1 = ek[i] | ((ek[i + 1] & 15) << 8);
        const int32_t d2 = (ek[i + 1] >> 4) | (ek[i + 2] << 4);
        // A value of q or more makes its difference negative, and the OR keeps that sign bit: 3329
        // gives -1 and sets bad, while 3328 gives 0.
        bad |= uint32_t((kQ - 1 - d1) | (kQ - 1 - d2)) >> 31;
    }
    return bad == 0;
}

} // namespace ZMlKem768
