/*
 * Derives Ed25519 public keys and makes and checks signatures on top of the point and scalar
 * routines. A seed is hashed into a clamped scalar a and a prefix; signing hashes the prefix with
 * the message into r, encodes r B as R, hashes R, the public key and the message into k, and
 * stores r + k a modulo L as S. Verification rebuilds R from S, k and the negated key and compares
 * the bytes. The plain Sign and Verify are the context forms with flag -1.
 */
#include "ZEd25519.h"

#include "ZConstTime.h"
#include "ZEd25519Point.h"
#include "ZSecureZero.h"
#include "ZSha512.h"

namespace ZEd25519 {

namespace {

const char kDom2[] = "SigEd25519 no Ed25519 collisions";

bool ArgsOk(const uint8_t* msg, int32_t length, int32_t flag, const uint8_t* ctx,
            int32_t ctxLength) {
    if (length < 0 || (!msg && length > 0)) return false;
    if (flag == -1) return true;
    // The context length is hashed as a single byte, hence the limit of 255.
    return ctxLength >= 0 && ctxLength <= 255 && (ctx || ctxLength == 0);
}

// SHA-512 of dom2 || a || b || msg, reduced modulo L.
void HashModL(uint8_t out[32], int32_t flag, const uint8_t* ctx, int32_t ctxLength,
              const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength,
              const uint8_t* msg, int32_t length) {
    ZSha512 h;
    ZSha512::InitSha512(&h);
    if (flag != -1) {
        uint8_t tag[2] = {(uint8_t)(flag == 1 ? 1 : 0), (uint8_t)ctxLength};
        // 32 is the text length without the terminating zero, which must stay out of the hash.
        ZSha512::Update(&h, kDom2, 32);
        ZSha512::Update(&h, tag, 2);
        if (ctxLength > 0) ZSha512::Update(&h, ctx, ctxLength);
    }
    ZSha512::Update(&h, a, aLength);
    if (b) ZSha512::Update(&h, b, bLength);
    if (length > 0) ZSha512::Update(&h, msg, length);
    ZSha512::Final(&h);
    uint8_t digest[64];
    ZSha512::GetDigest(&h, digest, 64);
    int64_t wide[64];
    for (int i = 0; i < 64; ++i)
        wide[i] = digest[i];
    ReduceModL(out, wide);
    ZSha512::Wipe(&h);
    ZSecureZero(digest, sizeof digest);
    ZSecureZero(wide, sizeof wide);
}

// a = the clamped first half of SHA-512(seed); prefix = the second half.
void ExpandSeed(const uint8_t* seed, uint8_t expanded[64]) {
    ZSha512 h;
    ZSha512::InitSha512(&h);
    ZSha512::Update(&h, seed, 32);
    ZSha512::Final(&h);
    ZSha512::GetDigest(&h, expanded, 64);
    ZSha512::Wipe(&h);
    // Clamping makes the scalar a multiple of 8 and fixes its top set bit at 254; a last byte of
    // FF becomes 7F.
    expanded[0] &= 0xF8;
    expanded[31] = (uint8_t)((expanded[31] & 0x3F) | 0x40);
}

} // namespace

void PublicKeyFromSeed(const uint8_t* seed, uint8_t* out) {
    if (!out) return;
    if (!seed) {
        ZSecureZero(out, 32);
        return;
    }
    uint8_t expanded[64];
    ExpandSeed(seed, expanded);
    ZEd25519Point a;
    ScalarMultBase(a, expanded);
    PointEncode(out, a);
    ZSecureZero(expanded, sizeof expanded);
    ZSecureZero(&a, sizeof a);
}

bool Sign(const uint8_t* keyPair, const uint8_t* msg, int32_t length, uint8_t* sig) {
    return SignCtx(keyPair, msg, length, -1, nullptr, 0, sig);
}

bool SignCtx(const uint8_t* keyPair, const uint8_t* msg, int32_t length, int32_t flag,
             const uint8_t* ctx, int32_t ctxLength, uint8_t* sig) {
    if (!sig) return false;
    if (!keyPair || !ArgsOk(msg, length, flag, ctx, ctxLength)) {
        ZSecureZero(sig, 64);
        return false;
    }
    uint8_t expanded[64], pub[32], r[32], k[32], rs[64];
    ZEd25519Point point;
    ExpandSeed(keyPair, expanded);
    ScalarMultBase(point, expanded);
    PointEncode(pub, point);
    // Signed either way and chosen by mask, so the check adds no secret branch.
    bool ok = ZConstTimeEqual(pub, keyPair + 32, 32);

    HashModL(r, flag, ctx, ctxLength, expanded + 32, 32, nullptr, 0, msg, length);
    ScalarMultBase(point, r);
    PointEncode(rs, point);
    // Hashes the public key recomputed from the seed, not the stored one, so a wrong stored half
    // cannot yield a second k for the same R.
    HashModL(k, flag, ctx, ctxLength, rs, 32, pub, 32, msg, length);
    // S = r + k * a mod L
    int64_t acc[64] = {};
    for (int i = 0; i < 32; ++i)
        acc[i] = r[i];
    // Byte-wise schoolbook product added onto r. A digit reaches at most 32 * 255 * 255 + 255 =
    // 2081055, so no carrying is needed before ReduceModL.
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            acc[i + j] += (int64_t)k[i] * expanded[j];
    ReduceModL(rs + 32, acc);
    ZSecureZero(acc, sizeof acc);
    static const uint8_t kZeros[64] = {};
    ZConstTime::SelectBytes((uint32_t)ok, rs, kZeros, sig, 64);

    ZSecureZero(expanded, sizeof expanded);
    ZSecureZero(pub, sizeof pub);
    ZSecureZero(r, sizeof r);
    ZSecureZero(k, sizeof k);
    ZSecureZero(rs, sizeof rs);
    ZSecureZero(&point, sizeof point);
    return ok;
}

bool Verify(const uint8_t* pub, const uint8_t* msg, int32_t length, const uint8_t* sig) {
    return VerifyCtx(pub, msg, length, -1, nullptr, 0, sig);
}

bool VerifyCtx(const uint8_t* pub, const uint8_t* msg, int32_t length, int32_t flag,
               const uint8_t* ctx, int32_t ctxLength, const uint8_t* sig) {
    if (!pub || !sig || !ArgsOk(msg, length, flag, ctx, ctxLength)) return false;
    // S + L would satisfy the same equation, so larger values are refused to keep one encoding of
    // S.
    if (!IsCanonicalScalar(sig + 32)) return false;
    ZEd25519Point negA, r;
    if (!PointDecodeNegated(negA, pub) || HasSmallOrder(negA)) return false;
    // The decoded R serves only these checks; the final comparison uses the encoded bytes in sig.
    if (!PointDecodeNegated(r, sig) || HasSmallOrder(r)) return false;

    uint8_t k[32], check[32];
    HashModL(k, flag, ctx, ctxLength, sig, 32, pub, 32, msg, length);
    ZEd25519Point sum;
    DoubleScalarMultVartime(sum, sig + 32, k, negA);
    PointEncode(check, sum);
    return ZConstTimeEqual(check, sig, 32);
}

bool IsCanonicalScalar(const uint8_t* s) {
    static const uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    if (!s) return false;
    uint32_t borrow = 0;
    // Subtracts L byte by byte; a borrow left at the end means s < L. For s = L every difference
    // is 0 and the result is false; for L - 1 the first byte borrows (EC - ED) and the borrow runs
    // through to the end.
    for (int i = 0; i < 32; ++i)
        borrow = (((uint32_t)s[i] - kL[i] - borrow) >> 8) & 1;
    return ZConstTime::Barrier32(borrow) != 0;
}

} // namespace ZEd25519
