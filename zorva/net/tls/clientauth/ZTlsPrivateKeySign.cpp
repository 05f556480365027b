// Signing with the client key: ECDSA (RFC 6979 nonces, DER), Ed25519 and
// RSA (PSS for TLS 1.3 and 1.2, PKCS#1 v1.5 for TLS 1.2 only).
#include "ZTlsPrivateKey.h"

#include "ZEcdsaSig.h"
#include "ZEd25519.h"
#include "ZNistCurve.h"
#include "ZRsaKey.h"
#include "ZRsaPkcs1.h"
#include "ZRsaPss.h"
#include "ZSecureZero.h"
#include "ZSha256.h"
#include "ZSha512.h"

namespace {

// Takes no room argument: Sign must check it first. `rs` holds r then s, each 32 bytes for P-256
// or 48 for P-384, before the DER encoding.
bool SignEcdsa(const ZTlsPrivateKey* key, bool p384, const uint8_t* data, int32_t length,
               uint8_t* out, int32_t* outLength) {
    uint8_t hash[48], rs[96];
    bool ok;
    if (p384) {
        ZSha512 ctx;
        ZSha512::InitSha384(&ctx);
        ZSha512::Update(&ctx, data, length);
        ZSha512::Final(&ctx);
        ZSha512::GetDigest(&ctx, hash, 48);
        ZSha512::Wipe(&ctx);
        ok = ZP384::Sign(key->ecPrivate, hash, rs);
        *outLength = ok ? ZEcdsaSig::ToDer(rs, rs + 48, 48, out) : 0;
    } else {
        ZSha256::Hash(data, length, hash);
        ok = ZP256::Sign(key->ecPrivate, hash, rs);
        *outLength = ok ? ZEcdsaSig::ToDer256(rs, out) : 0;
    }
    // Wiped whether or not signing worked.
    ZSecureZero(hash, sizeof hash);
    ZSecureZero(rs, sizeof rs);
    // An encoded length of 0 also counts as failure.
    return ok && *outLength > 0;
}

// Loads the modulus and private exponent; false when either is unusable.
bool LoadRsa(const ZTlsPrivateKey* key, ZRsaKey* rsa, int32_t room) {
    int32_t n = key->rsaModulusLength, d = key->rsaPrivateExponentLength;
    // The room test belongs here because the RSA signing calls are not told how large `out` is.
    // The tests run left to right, so a bad length stops before any bytes are loaded.
    return n >= 1 && n <= ZTlsPrivateKey::kMaxModulus && room >= n && d >= 1 &&
           d <= ZTlsPrivateKey::kMaxModulus && ZBigNum::SetBytes(&rsa->n, key->rsaModulus, n) &&
           ZBigNum::SetBytes(&rsa->exponent, key->rsaPrivateExponent, d);
}

bool SignRsaPss(const ZTlsPrivateKey* key, uint16_t scheme, const uint8_t* data, int32_t length,
                uint8_t* out, int32_t room, int32_t* outLength) {
    ZRsaKey rsa;
    if (!LoadRsa(key, &rsa, room)) return false;
    bool ok = false;
    // The last argument is the salt length, equal to the digest size: 32, 48 or 64. Any other
    // scheme matches no line and leaves `ok` false.
    if (scheme == 0x0804) ok = ZRsa::SignPssSha256(&rsa, data, length, out, 32);
    if (scheme == 0x0805) ok = ZRsa::SignPssSha384(&rsa, data, length, out, 48);
    if (scheme == 0x0806) ok = ZRsa::SignPssSha512(&rsa, data, length, out, 64);
    *outLength = ok ? ZBigNum::ByteLength(&rsa.n) : 0;
    return ok;
}

} // namespace

bool ZTlsPrivateKey::Sign(const ZTlsPrivateKey* key, uint16_t scheme, const uint8_t* data,
                          int32_t length, uint8_t* out, int32_t room, int32_t* outLength) {
    if (!key || !data || length <= 0 || !out || room <= 0 || !outLength) return false;
    *outLength = 0;
    // The key type picks the algorithm and the scheme must then match it, so a P-256 key with
    // 0x0503 gives false.
    switch (key->keyType) {
    case kP256:
        // 72 is the longest DER form: 2 bytes of sequence header plus two integers of 2 + 33
        // bytes, the extra byte being a leading zero that keeps a value positive.
        return scheme == 0x0403 && room >= 72 &&
               SignEcdsa(key, false, data, length, out, outLength);
    case kP384:
        // Likewise 2 + 2 * (2 + 49) = 104 for P-384.
        return scheme == 0x0503 && room >= 104 &&
               SignEcdsa(key, true, data, length, out, outLength);
    case kEd25519:
        // The signature has a fixed size of 64 bytes, and *outLength stays 0 unless signing
        // succeeds.
        if (scheme != 0x0807 || room < 64 ||
            !ZEd25519::Sign(key->ed25519KeyPair, data, length, out))
            return false;
        *outLength = 64;
        return true;
    case kRsa:
        return SignRsaPss(key, scheme, data, length, out, room, outLength);
    default:
        return false;
    }
}

// Kept apart from Sign, which refuses these schemes, so a caller has to ask for the older padding
// explicitly.
bool ZTlsPrivateKey::SignPkcs1(const ZTlsPrivateKey* key, uint16_t scheme, const uint8_t* data,
                               int32_t length, uint8_t* out, int32_t room, int32_t* outLength) {
    // `room` is not tested here: LoadRsa requires it to be at least the modulus length, which is 1
    // or more.
    if (!key || key->keyType != kRsa || !data || length <= 0 || !out || !outLength) return false;
    *outLength = 0;
    ZRsaKey rsa;
    if (!LoadRsa(key, &rsa, room)) return false;
    bool ok = false;
    // At most one of these lines matches; an unknown scheme returns false with *outLength 0.
    if (scheme == 0x0401) ok = ZRsa::SignPkcs1Sha256(&rsa, data, length, out);
    if (scheme == 0x0501) ok = ZRsa::SignPkcs1Sha384(&rsa, data, length, out);
    if (scheme == 0x0601) ok = ZRsa::SignPkcs1Sha512(&rsa, data, length, out);
    *outLength = ok ? ZBigNum::ByteLength(&rsa.n) : 0;
    return ok;
}
