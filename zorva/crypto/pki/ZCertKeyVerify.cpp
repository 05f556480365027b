/*
 * Checks certificate signatures by mapping the algorithm OID to a hash and a signature scheme,
 * then running that scheme with the key. For ECDSA the OID picks only the hash, while the key type
 * picks the curve, so any supported hash may meet any supported curve. RSA and Ed25519 require the
 * matching key type before their key fields are read. Unknown algorithms, mismatched keys and
 * malformed input all end in false.
 */
#include "ZCertKey.h"
#include "ZEcdsaSig.h"
#include "ZEd25519.h"
#include "ZNistCurve.h"
#include "ZRsaKey.h"
#include "ZRsaPkcs1.h"
#include "ZSha256.h"
#include "ZSha512.h"
#include "ZShaBytes.h"

#include <cstring>

namespace {

enum class Alg {
    None,
    EcdsaSha256,
    EcdsaSha384,
    EcdsaSha512,
    RsaSha256,
    RsaSha384,
    RsaSha512,
    Ed25519
};

// The bytes are the OID content without tag and length, and the array is sized for the longest
// entry, 9 bytes.
struct AlgOid {
    uint8_t length;
    uint8_t bytes[9];
    Alg alg;
};

const AlgOid kAlgs[] = {
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}, Alg::EcdsaSha256},
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x03}, Alg::EcdsaSha384},
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x04}, Alg::EcdsaSha512},
    {9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}, Alg::RsaSha256},
    {9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C}, Alg::RsaSha384},
    {9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D}, Alg::RsaSha512},
    {3, {0x2B, 0x65, 0x70}, Alg::Ed25519},
};

Alg Lookup(const uint8_t* oid, int32_t length) {
    for (const AlgOid& a : kAlgs) {
        // The length is compared first, so an OID that merely begins like an entry does not match
        // and memcmp stays within both buffers.
        if (a.length == length && memcmp(a.bytes, oid, length) == 0) return a.alg;
    }
    return Alg::None;
}

// SHA-384/512 words written out big-endian as digest bytes.
void Sha512Family(const uint8_t* data, int32_t length, bool is384, uint8_t* out) {
    // SHA-384 yields six words, or 48 bytes, and SHA-512 eight, or 64, so out must have room for
    // the variant chosen.
    uint64_t words[8];
    int32_t count = is384 ? 6 : 8;
    if (is384) {
        ZSha384::Hash(data, length, words);
    } else {
        ZSha512::Hash(data, length, words);
    }
    for (int32_t i = 0; i < count; i++)
        ZStoreBe64(out + 8 * i, words[i]);
}

// The caller must already have checked that the key is RSA and that alg is one of the three RSA
// values; the default case below stands for SHA-512.
bool VerifyRsa(const ZCertKey* key, Alg alg, const uint8_t* data, int32_t length,
               const uint8_t* signature, int32_t signatureLength) {
    ZRsaKey rsa;
    // A modulus or exponent that cannot be loaded makes the signature fail.
    if (!ZBigNum::SetBytes(&rsa.n, key->rsaModulus, key->rsaModulusLength) ||
        !ZBigNum::SetBytes(&rsa.exponent, key->rsaExponent, key->rsaExponentLength)) {
        return false;
    }
    switch (alg) {
    case Alg::RsaSha256:
        return ZRsa::VerifyPkcs1Sha256(&rsa, data, length, signature, signatureLength);
    case Alg::RsaSha384:
        return ZRsa::VerifyPkcs1Sha384(&rsa, data, length, signature, signatureLength);
    default:
        return ZRsa::VerifyPkcs1Sha512(&rsa, data, length, signature, signatureLength);
    }
}

} // namespace

bool ZCertKey::VerifyEcdsaDer(const ZCertKey* key, const uint8_t* digest, int32_t digestLength,
                              const uint8_t* der, int32_t derLength) {
    if (!key || !digest || !der || digestLength <= 0 || derLength <= 0) return false;
    // Both buffers are sized for the largest curve, P-521, with 66 bytes per number and two
    // numbers in a signature.
    uint8_t hash[66];
    uint8_t sig[132];
    switch (key->keyType) {
    case kP256:
        // The digest length is independent of the curve, so the hash is fitted to the curve's
        // width first; a 32-byte SHA-256 digest may come with a 48-byte P-384 key, for example.
        ZEcdsa::FitHash(hash, 32, digest, digestLength);
        return ZEcdsaSig::FromDer256(der, derLength, sig) && ZP256::Verify(key->p256, hash, sig);
    case kP384:
        ZEcdsa::FitHash(hash, 48, digest, digestLength);
        // The two numbers are decoded side by side at fixed width, the second at offset 48,
        // because Verify takes them as one array. It runs only if decoding succeeds.
        return ZEcdsaSig::FromDer(der, derLength, sig, sig + 48, 48) &&
               ZP384::Verify(key->p384, hash, sig);
    case kP521:
        ZEcdsa::FitHash(hash, 66, digest, digestLength);
        return ZEcdsaSig::FromDer(der, derLength, sig, sig + 66, 66) &&
               ZP521::Verify(key->p521, hash, sig);
    default:
        return false;
    }
}

bool ZCertKey::VerifySignature(const ZCertKey* key, const uint8_t* oid, int32_t oidLength,
                               const uint8_t* data, int32_t length, const uint8_t* signature,
                               int32_t signatureLength) {
    if (!key || !oid || !data || !signature || oidLength <= 0 || length <= 0 ||
        signatureLength <= 0) {
        return false;
    }
    Alg alg = Lookup(oid, oidLength);
    uint8_t digest[64];
    switch (alg) {
    case Alg::EcdsaSha256:
        ZSha256::Hash(data, length, digest);
        // No key type test is needed here, because VerifyEcdsaDer returns false for a key that is
        // not on one of its curves.
        return VerifyEcdsaDer(key, digest, 32, signature, signatureLength);
    case Alg::EcdsaSha384:
    case Alg::EcdsaSha512: {
        bool is384 = alg == Alg::EcdsaSha384;
        Sha512Family(data, length, is384, digest);
        return VerifyEcdsaDer(key, digest, is384 ? 48 : 64, signature, signatureLength);
    }
    case Alg::RsaSha256:
    case Alg::RsaSha384:
    case Alg::RsaSha512:
        // VerifyRsa reads the RSA fields without looking at the type, so the type is settled here.
        if (key->keyType != kRsa) return false;
        return VerifyRsa(key, alg, data, length, signature, signatureLength);
    case Alg::Ed25519:
        // Verify receives no signature length, so the fixed 64 bytes are enforced here. It takes
        // the whole message, not a digest.
        if (key->keyType != kEd25519 || signatureLength != 64) return false;
        return ZEd25519::Verify(key->ed25519, data, length, signature);
    default:
        return false;
    }
}

int32_t ZCertKey::RsaBits(const ZCertKey* key) {
    if (!key || key->keyType != kRsa) return 0;
    int32_t i = 0;
    while (i < key->rsaModulusLength && key->rsaModulus[i] == 0)
        i++;
    // An empty or all-zero modulus has no top byte to read below.
    if (i == key->rsaModulusLength) return 0;
    // Full bytes after the top one count 8 bits each, and the loop adds the top byte's own bits:
    // 00 01 00 gives 8 + 1 = 9.
    int32_t bits = (key->rsaModulusLength - i - 1) * 8;
    for (uint8_t top = key->rsaModulus[i]; top; top >>= 1)
        bits++;
    return bits;
}
