/*
 * Checks the signature in a TLS 1.3 server's CertificateVerify message. VerifyCv maps the scheme
 * to a function that fixes key type and digest, and the ECDSA and RSA ones share a helper each.
 * Every path rebuilds the signed bytes from the transcript hash and refuses a key whose type does
 * not fit the scheme. The caller's hash must cover the handshake through the Certificate message.
 * Its length comes from the cipher suite and is independent of the scheme's digest.
 */
#include "ZTlsCertificateVerify.h"

#include "ZEd25519.h"
#include "ZRsaKey.h"
#include "ZRsaPss.h"
#include "ZSha256.h"
#include "ZSha512.h"
#include "ZTlsTypes.h"

#include <cstring>

namespace {

// 34 bytes as an array: 33 characters and the terminating zero, which is part of the signed
// content.
constexpr char kContext[] = "TLS 1.3, server CertificateVerify";

enum class Digest { kSha256, kSha384, kSha512 };

// Returns the number of bytes written, at most 64. SHA-384 and SHA-512 share one context type and
// differ here in how it is started and how many bytes are taken.
int32_t DigestOf(Digest digest, const uint8_t* data, int32_t length, uint8_t out[64]) {
    if (digest == Digest::kSha256) {
        ZSha256::Hash(data, length, out);
        return 32;
    }
    ZSha512 ctx;
    digest == Digest::kSha384 ? ZSha512::InitSha384(&ctx) : ZSha512::InitSha512(&ctx);
    ZSha512::Update(&ctx, data, length);
    ZSha512::Final(&ctx);
    int32_t size = digest == Digest::kSha384 ? 48 : 64;
    ZSha512::GetDigest(&ctx, out, size);
    ZSha512::Wipe(&ctx);
    return size;
}

bool VerifyEcdsa(int32_t keyType, Digest digest, const ZCertKey* key, const uint8_t* hash,
                 const uint8_t* signature, int32_t length, int32_t hashLength) {
    // 146 is the largest content: 64 spaces, 34 context bytes and a 48-byte hash. A 32-byte hash
    // makes 130.
    uint8_t content[146], contentDigest[64];
    int32_t contentLength = ZTls13::ServerVerifyContent(hash, hashLength, content);
    // Has to precede any use of content, which stays unwritten when contentLength is -1.
    if (!key || key->keyType != keyType || contentLength < 0 || !signature) return false;
    // ECDSA signs a digest of the content, not the transcript hash itself: a P-256 key under a
    // SHA-384 suite has a 48-byte hash in the content and a 32-byte digest to verify.
    int32_t size = DigestOf(digest, content, contentLength, contentDigest);
    return ZCertKey::VerifyEcdsaDer(key, contentDigest, size, signature, length);
}

bool VerifyPss(Digest digest, const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
               int32_t length, int32_t hashLength) {
    uint8_t content[146];
    int32_t contentLength = ZTls13::ServerVerifyContent(hash, hashLength, content);
    if (!key || key->keyType != ZCertKey::kRsa || contentLength < 0 || !signature) return false;
    ZRsaKey rsa;
    // A modulus or exponent that cannot be loaded counts as a failed verification.
    if (!ZBigNum::SetBytes(&rsa.n, key->rsaModulus, key->rsaModulusLength) ||
        !ZBigNum::SetBytes(&rsa.exponent, key->rsaExponent, key->rsaExponentLength))
        return false;
    // Unlike the ECDSA path, this hands over the content undigested. The last argument equals the
    // digest's size, as TLS 1.3 requires of the PSS salt.
    switch (digest) {
    case Digest::kSha256:
        return ZRsa::VerifyPssSha256(&rsa, content, contentLength, signature, length, 32);
    case Digest::kSha384:
        return ZRsa::VerifyPssSha384(&rsa, content, contentLength, signature, length, 48);
    default:
        return ZRsa::VerifyPssSha512(&rsa, content, contentLength, signature, length, 64);
    }
}

} // namespace

int32_t ZTls13::ServerVerifyContent(const uint8_t* transcriptHash, int32_t hashLength,
                                    uint8_t out[146]) {
    if (!transcriptHash || !out || (hashLength != 32 && hashLength != 48)) return -1;
    // The spaces fill bytes 0 to 63, the context with its zero 64 to 97, and the hash starts at
    // 98.
    memset(out, 0x20, 64);
    memcpy(out + 64, kContext, sizeof kContext); // with its terminating zero byte
    memcpy(out + 64 + sizeof kContext, transcriptHash, size_t(hashLength));
    return 64 + int32_t(sizeof kContext) + hashLength;
}

bool ZTls13::VerifyCvP256(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                          int32_t length, int32_t hashLength) {
    return VerifyEcdsa(ZCertKey::kP256, Digest::kSha256, key, hash, signature, length, hashLength);
}

bool ZTls13::VerifyCvP384(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                          int32_t length, int32_t hashLength) {
    return VerifyEcdsa(ZCertKey::kP384, Digest::kSha384, key, hash, signature, length, hashLength);
}

bool ZTls13::VerifyCvP521(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                          int32_t length, int32_t hashLength) {
    return VerifyEcdsa(ZCertKey::kP521, Digest::kSha512, key, hash, signature, length, hashLength);
}

bool ZTls13::VerifyCvRsaPss256(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                               int32_t length, int32_t hashLength) {
    return VerifyPss(Digest::kSha256, key, hash, signature, length, hashLength);
}

bool ZTls13::VerifyCvRsaPss384(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                               int32_t length, int32_t hashLength) {
    return VerifyPss(Digest::kSha384, key, hash, signature, length, hashLength);
}

bool ZTls13::VerifyCvRsaPss512(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                               int32_t length, int32_t hashLength) {
    return VerifyPss(Digest::kSha512, key, hash, signature, length, hashLength);
}

bool ZTls13::VerifyCvEd25519(const ZCertKey* key, const uint8_t* hash, const uint8_t* signature,
                             int32_t length, int32_t hashLength) {
    uint8_t content[146];
    int32_t contentLength = ServerVerifyContent(hash, hashLength, content);
    // Ed25519 takes the message itself, so no digest is made first. The length is tested before
    // the call because Verify is given only a pointer to the signature.
    return key && key->keyType == ZCertKey::kEd25519 && contentLength > 0 && signature &&
           length == 64 && ZEd25519::Verify(key->ed25519, content, contentLength, signature);
}

bool ZTls13::VerifyCv(uint16_t scheme, const ZCertKey* key, const uint8_t* hash,
                      const uint8_t* signature, int32_t length, int32_t hashLength) {
    switch (scheme) {
    case ZTlsType::kEcdsaSecp256r1Sha256:
        return VerifyCvP256(key, hash, signature, length, hashLength);
    case ZTlsType::kEcdsaSecp384r1Sha384:
        return VerifyCvP384(key, hash, signature, length, hashLength);
    case ZTlsType::kEcdsaSecp521r1Sha512:
        return VerifyCvP521(key, hash, signature, length, hashLength);
    case ZTlsType::kRsaPssRsaeSha256:
        return VerifyCvRsaPss256(key, hash, signature, length, hashLength);
    case ZTlsType::kRsaPssRsaeSha384:
        return VerifyCvRsaPss384(key, hash, signature, length, hashLength);
    case ZTlsType::kRsaPssRsaeSha512:
        return VerifyCvRsaPss512(key, hash, signature, length, hashLength);
    case ZTlsType::kEd25519:
        return VerifyCvEd25519(key, hash, signature, length, hashLength);
    // Refuses schemes not listed above, among them RSA with PKCS#1 v1.5 padding, which TLS 1.3
    // does not allow in this message.
    default:
        return false;
    }
}
