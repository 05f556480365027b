// The ServerKeyExchange signature: the server's proof that it holds the
// leaf certificate's key, over both randoms and the ECDHE parameters.
#include "ZTls12.h"

#include "ZCertKey.h"
#include "ZRsaKey.h"
#include "ZRsaPkcs1.h"
#include "ZRsaPss.h"
#include "ZSha256.h"
#include "ZSha512.h"

#include <cstring>

namespace {

// Checks a signature over the client random, the server random and the key exchange parameters.
// VerifyServerKeyExchange joins the three in one buffer, then goes by the scheme: ECDSA is given a
// digest from HashForScheme, while the RSA verifiers get the joined bytes themselves. An unknown
// scheme or a key of the wrong kind ends in false. The constant limits the parameters so that they
// fit behind the 64 bytes of randoms.
constexpr int32_t kMaxParams = 256;

bool LoadRsa(const ZCertKey* key, ZRsaKey* rsa) {
    return key->keyType == ZCertKey::kRsa &&
           ZBigNum::SetBytes(&rsa->n, key->rsaModulus, key->rsaModulusLength) &&
           ZBigNum::SetBytes(&rsa->exponent, key->rsaExponent, key->rsaExponentLength);
}

bool VerifyRsa(const ZCertKey* key, uint16_t scheme, const uint8_t* data, int32_t length,
               const uint8_t* signature, int32_t signatureLength) {
    ZRsaKey rsa;
    if (!LoadRsa(key, &rsa)) return false;
    // For the three PSS schemes the last argument is the digest size, 32, 48 or 64, which TLS also
    // fixes as the salt length.
    switch (scheme) {
    case 0x0804:
        return ZRsa::VerifyPssSha256(&rsa, data, length, signature, signatureLength, 32);
    case 0x0805:
        return ZRsa::VerifyPssSha384(&rsa, data, length, signature, signatureLength, 48);
    case 0x0806:
        return ZRsa::VerifyPssSha512(&rsa, data, length, signature, signatureLength, 64);
    case 0x0401:
        return ZRsa::VerifyPkcs1Sha256(&rsa, data, length, signature, signatureLength);
    case 0x0501:
        return ZRsa::VerifyPkcs1Sha384(&rsa, data, length, signature, signatureLength);
    case 0x0601:
        return ZRsa::VerifyPkcs1Sha512(&rsa, data, length, signature, signatureLength);
    default:
        return false;
    }
}

} // namespace

// Returns the digest size, or 0 with out untouched for a scheme it has no hash for. The high byte
// names the hash, so 0x0503 gives 5 and SHA-384; the PSS schemes share a high byte of 8 and are
// mapped by hand first.
int32_t ZTls12::HashForScheme(uint16_t scheme, const uint8_t* data, int32_t length,
                              uint8_t out[64]) {
    int32_t hashByte = scheme >> 8;
    if (scheme == 0x0804) hashByte = 4;
    if (scheme == 0x0805) hashByte = 5;
    if (scheme == 0x0806) hashByte = 6;
    if (hashByte == 4) {
        ZSha256::Hash(data, length, out);
        return 32;
    }
    if (hashByte != 5 && hashByte != 6) return 0;
    ZSha512 ctx;
    // SHA-384 is SHA-512 with other starting values and a shorter digest, so one context serves
    // both.
    hashByte == 5 ? ZSha512::InitSha384(&ctx) : ZSha512::InitSha512(&ctx);
    ZSha512::Update(&ctx, data, length);
    ZSha512::Final(&ctx);
    int32_t size = hashByte == 5 ? 48 : 64;
    ZSha512::GetDigest(&ctx, out, size);
    ZSha512::Wipe(&ctx);
    return size;
}

bool ZTls12::VerifyServerKeyExchange(const ZCertKey* key, uint16_t scheme,
                                     const uint8_t clientRandom[32], const uint8_t serverRandom[32],
                                     const uint8_t* params, int32_t paramsLength,
                                     const uint8_t* signature, int32_t signatureLength) {
    if (!key || !clientRandom || !serverRandom || !params || paramsLength < 1 ||
        paramsLength > kMaxParams || !signature || signatureLength < 1)
        return false;
    uint8_t signed_[64 + kMaxParams];
    memcpy(signed_, clientRandom, 32);
    memcpy(signed_ + 32, serverRandom, 32);
    memcpy(signed_ + 64, params, size_t(paramsLength));
    int32_t length = 64 + paramsLength;
    // 0x0403, 0x0503 and 0x0603 pass. 0x0203 doesn't, and falls through to VerifyRsa, which has no
    // case for it.
    if ((scheme & 0xFF) == 3 && (scheme >> 8) >= 4 && (scheme >> 8) <= 6) {
        uint8_t digest[64];
        int32_t size = HashForScheme(scheme, signed_, length, digest);
        return size > 0 && ZCertKey::VerifyEcdsaDer(key, digest, size, signature, signatureLength);
    }
    return VerifyRsa(key, scheme, signed_, length, signature, signatureLength);
}
