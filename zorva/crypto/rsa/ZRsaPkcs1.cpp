/*
 * Builds and checks PKCS#1 v1.5 signature blocks around the raw RSA operations. Signing hashes the
 * message, wraps the digest in padding and prefix, and hands the block to SignEncoded; verifying
 * recovers a block from the signature with PublicOp and compares it with a freshly built one. Both
 * directions share ShapeValid and Encode, and ShapeValid has to pass first because Encode does no
 * bounds checks of its own.
 */
#include "ZRsaPkcs1.h"

#include "ZConstTime.h"
#include "ZRsaRaw.h"
#include "ZRsaSignWork.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

constexpr int32_t kPaddingOverhead = 11; // 00 01, at least eight FF, 00

bool ShapeValid(const uint8_t* prefix, int32_t prefixLength, int32_t hashLength,
                ZRsaDigestFn digest, int32_t k) {
    // The sum is taken in 64 bits so that a huge prefixLength cannot wrap it. A 19-byte prefix and
    // a 32-byte hash need k to be at least 19 + 32 + 11 = 62.
    return prefix && digest && prefixLength >= 0 && hashLength >= 0 &&
           hashLength <= ZRsa::kMaxDigestBytes &&
           int64_t(k) >= int64_t(prefixLength) + hashLength + kPaddingOverhead;
}

// EM = 00 01 FF..FF 00 || prefix || digest, k bytes.
void Encode(uint8_t* em, int32_t k, const uint8_t* prefix, int32_t prefixLength,
            const uint8_t* digest, int32_t hashLength) {
    // With k = 256, a 19-byte prefix and a 32-byte digest, fill is 256 - 19 - 32 - 3 = 202; the
    // smallest k that ShapeValid accepts leaves 8.
    const int32_t fill = k - prefixLength - hashLength - 3;
    em[0] = 0x00;
    em[1] = 0x01;
    memset(em + 2, 0xff, size_t(fill));
    em[2 + fill] = 0x00;
    memcpy(em + 3 + fill, prefix, size_t(prefixLength));
    memcpy(em + 3 + fill + prefixLength, digest, size_t(hashLength));
}

bool MessageValid(const uint8_t* message, int32_t length) {
    return length >= 0 && (message || length == 0);
}

} // namespace

namespace ZRsa {

bool SignPkcs1(const ZRsaKey* key, const uint8_t* message, int32_t length, const uint8_t* prefix,
               int32_t prefixLength, int32_t hashLength, ZRsaDigestFn digest, uint8_t* out) {
    if (!out || !key || !MessageValid(message, length)) return false;
    if (ZBigNum::IsEmpty(&key->n) || ZBigNum::IsEmpty(&key->exponent)) return false;
    const int32_t outLength = OutputLength(key);
    if (outLength <= 0) return false;

    const uint8_t *n, *d;
    int32_t k, dLength;
    if (!PrivateKeyBytes(key, &n, &k, &d, &dLength) ||
        !ShapeValid(prefix, prefixLength, hashLength, digest, k)) {
        memset(out, 0, size_t(outLength));
        return false;
    }
    // ZRsaDigestFn takes no output size, so the buffer has room for the longest digest even when
    // hashLength is shorter.
    uint8_t hash[kMaxDigestBytes] = {};
    digest(message, length, hash);
    uint8_t stack[512];
    ByteBuffer em;
    bool ok = AcquireBytes(&em, stack, sizeof stack, k);
    if (ok) {
        Encode(em.data, k, prefix, prefixLength, hash, hashLength);
        ok = SignEncoded(em.data, n, k, d, dLength, out);
    } else {
        memset(out, 0, size_t(k));
    }
    ReleaseBytes(&em);
    ZSecureZero(hash, sizeof hash);
    return ok;
}

bool VerifyPkcs1(const ZRsaKey* key, const uint8_t* message, int32_t length,
                 const uint8_t* signature, int32_t signatureLength, const uint8_t* prefix,
                 int32_t prefixLength, int32_t hashLength, ZRsaDigestFn digest) {
    if (!signature || signatureLength <= 0 || !MessageValid(message, length)) return false;
    const uint8_t *n, *e;
    int32_t k, eLength;
    if (!PublicKeyBytes(key, &n, &k, &e, &eLength)) return false;
    if (signatureLength != k || !ShapeValid(prefix, prefixLength, hashLength, digest, k))
        return false;
    // The signature must be below n: adding n to it would give the same block mod n, and so a
    // second accepted signature for one message.
    if (!ZConstTimeLess(signature, n, k)) return false;

    // Holds recovered and expected side by side; 1024 bytes cover both for k up to 512.
    uint8_t stack[1024];
    ByteBuffer blocks;
    if (!AcquireBytes(&blocks, stack, sizeof stack, 2 * int64_t(k))) return false;
    uint8_t* recovered = blocks.data;
    uint8_t* expected = blocks.data + k;
    bool ok = PublicOp(signature, k, e, eLength, n, k, recovered);
    uint8_t hash[kMaxDigestBytes] = {};
    if (ok) {
        digest(message, length, hash);
        Encode(expected, k, prefix, prefixLength, hash, hashLength);
        ok = ZConstTimeEqual(recovered, expected, k);
    }
    ZSecureZero(hash, sizeof hash);
    ReleaseBytes(&blocks);
    return ok;
}

} // namespace ZRsa
