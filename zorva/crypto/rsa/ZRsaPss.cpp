/*
 * Signs and verifies with RSA-PSS on top of the raw RSA operations and the EM encoder and checker.
 * SignPss turns the requested salt length into a byte count, draws a random salt and passes it to
 * SignPssWithSalt, which hashes the message, has EncodePss build EM and signs the block. VerifyPss
 * runs the public operation and gives the recovered EM to VerifyPssEncoding. EM is sized from the
 * modulus bit length minus one, so it can be a byte shorter than the k-byte block, and both
 * directions right-align it there.
 */
#include "ZRsaPss.h"

#include "ZConstTime.h"
#include "ZRandom.h"
#include "ZRsaRaw.h"
#include "ZRsaSignWork.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

bool MessageValid(const uint8_t* message, int32_t length) {
    return length >= 0 && (message || length == 0);
}

bool HashShapeValid(ZRsaPssDigestFn digest, int32_t hashLength) {
    return digest && hashLength > 0 && hashLength <= ZRsa::kMaxDigestBytes;
}

void ZeroOut(uint8_t* out, int32_t length) {
    if (length > 0) memset(out, 0, size_t(length));
}

} // namespace

namespace ZRsa {

bool SignPssWithSalt(ZRsaPssDigestFn digest, int32_t hashLength, const ZRsaKey* key,
                     const uint8_t* message, int32_t length, const uint8_t* salt,
                     int32_t saltLength, uint8_t* out) {
    if (!out || !key || !MessageValid(message, length) || saltLength < 0 ||
        (!salt && saltLength > 0))
        return false;
    if (ZBigNum::IsEmpty(&key->n) || ZBigNum::IsEmpty(&key->exponent)) return false;
    const int32_t outLength = OutputLength(key);
    if (outLength <= 0) return false;

    const uint8_t *n, *d;
    int32_t k, dLength;
    const int32_t bits = ZBigNum::BitLength(&key->n);
    if (!PrivateKeyBytes(key, &n, &k, &d, &dLength) || bits <= 1 ||
        !HashShapeValid(digest, hashLength)) {
        ZeroOut(out, outLength);
        return false;
    }
    uint8_t mHash[kMaxDigestBytes] = {};
    digest(message, length, mHash, hashLength);

    // EM of emLen = k or k - 1 bytes, right-aligned in a zeroed k-byte block.
    const int32_t emBits = bits - 1;
    // A 2048-bit n gives emBits 2047 and emLength 256, equal to k. A 2049-bit n gives emBits 2048
    // and again emLength 256, but k is 257, so one zero byte stays in front.
    const int32_t emLength = (emBits + 7) / 8;
    uint8_t stack[512];
    ByteBuffer block;
    bool ok = AcquireBytes(&block, stack, sizeof stack, k);
    if (ok) {
        memset(block.data, 0, size_t(k));
        ok = EncodePss(digest, hashLength, mHash, salt, saltLength, emBits,
                       block.data + k - emLength) &&
             SignEncoded(block.data, n, k, d, dLength, out);
    }
    if (!ok) ZeroOut(out, k);
    ReleaseBytes(&block);
    ZSecureZero(mHash, sizeof mHash);
    return ok;
}

bool SignPss(ZRsaPssDigestFn digest, int32_t hashLength, const ZRsaKey* key, const uint8_t* message,
             int32_t length, uint8_t* out, int32_t saltLength) {
    if (!out || !key || ZBigNum::IsEmpty(&key->n) || ZBigNum::IsEmpty(&key->exponent)) return false;
    const int32_t outLength = OutputLength(key);
    if (outLength <= 0) return false;
    const int32_t bits = ZBigNum::BitLength(&key->n);
    const int32_t emLength = (bits + 6) / 8;
    // Besides hash and salt, EM needs a 0x01 separator and a 0xbc trailer, the 2 bytes taken off
    // here. A 2048-bit n with a 32-byte hash leaves room for 256 - 32 - 2 = 222 salt bytes.
    const int32_t maxSalt = emLength - hashLength - 2;
    int32_t s = saltLength;
    if (s == kSaltHashLength)
        s = hashLength;
    else if (s == kSaltMax)
        s = maxSalt;
    // When the modulus is too small for the hash, maxSalt is negative and s fails one of the last
    // two tests, even for an empty salt.
    if (bits <= 1 || !HashShapeValid(digest, hashLength) || s < 0 || s > maxSalt) {
        ZeroOut(out, outLength);
        return false;
    }

    uint8_t stack[512];
    ByteBuffer salt;
    if (!AcquireBytes(&salt, stack, sizeof stack, s > 0 ? s : 1)) {
        ZeroOut(out, outLength);
        return false;
    }
    bool ok = s == 0 || ZRandom::Fill(salt.data, s);
    // A bad message is caught only inside SignPssWithSalt, after the salt has been drawn, and
    // leaves out untouched.
    if (ok)
        ok = SignPssWithSalt(digest, hashLength, key, message, length, salt.data, s, out);
    else
        ZeroOut(out, outLength);
    ReleaseBytes(&salt);
    return ok;
}

bool VerifyPss(ZRsaPssDigestFn digest, int32_t hashLength, const ZRsaKey* key,
               const uint8_t* message, int32_t length, const uint8_t* signature,
               int32_t signatureLength, int32_t saltLength) {
    if (!signature || signatureLength <= 0 || !MessageValid(message, length)) return false;
    const uint8_t *n, *e;
    int32_t k, eLength;
    if (!PublicKeyBytes(key, &n, &k, &e, &eLength) || !HashShapeValid(digest, hashLength))
        return false;
    const int32_t bits = ZBigNum::BitLength(&key->n);
    if (signatureLength != k || bits <= 1) return false;
    const int32_t emLength = (bits + 6) / 8;
    const int32_t maxSalt = emLength - hashLength - 2;
    if (emLength < hashLength + 2) return false;
    // kSaltAny passes without a range test, which is why the room for hash and fixed bytes is
    // tested on its own above.
    if (saltLength == kSaltHashLength
            ? hashLength > maxSalt
            : saltLength != kSaltAny && (saltLength < 0 || saltLength > maxSalt))
        return false;
    // A value of n or more is refused, since it would reduce to the same block as a smaller
    // signature.
    if (!ZConstTimeLess(signature, n, k)) return false;

    uint8_t stack[512];
    ByteBuffer block;
    if (!AcquireBytes(&block, stack, sizeof stack, k)) return false;
    bool ok = PublicOp(signature, k, e, eLength, n, k, block.data);
    // With emLen = k - 1 the block's first byte lies above EM and must be zero.
    for (int32_t i = 0; ok && i < k - emLength; ++i)
        ok = block.data[i] == 0;
    if (ok) {
        uint8_t mHash[kMaxDigestBytes] = {};
        digest(message, length, mHash, hashLength);
        ok = VerifyPssEncoding(digest, hashLength, mHash, block.data + k - emLength, emLength,
                               bits - 1, saltLength);
        ZSecureZero(mHash, sizeof mHash);
    }
    ReleaseBytes(&block);
    return ok;
}

} // namespace ZRsa
