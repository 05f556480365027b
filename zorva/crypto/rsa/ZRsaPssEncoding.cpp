/*
 * Builds and checks the EMSA-PSS encoded message EM = maskedDB || H || 0xbc, without touching an
 * RSA key. Both directions hash eight zero bytes, mHash and the salt into H, then stretch H with
 * MGF1 into a mask over DB, which is zeros, a 0x01 separator and the salt. Encoding lays DB out
 * and masks it; verification removes the mask, locates the salt and recomputes H from it.
 */
#include "ZConstTime.h"
#include "ZRsaPss.h"
#include "ZRsaSignWork.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

constexpr uint8_t kTrailer = 0xbc;

// Bits of the first EM byte above emBits, which must be (or are made) zero.
uint8_t TopMask(int32_t emLength, int32_t emBits) {
    // With emBits 2047 and emLength 256 the shift is 1 and the mask 0x7f; when emBits is a
    // multiple of 8 the mask is 0xff and clears nothing.
    return uint8_t(0xff >> (8 * emLength - emBits));
}

// H = Hash(00 x 8 || mHash || salt) into a buffer of 8 + hashLength + saltLength.
void HashMPrime(ZRsaPssDigestFn digest, int32_t hashLength, const uint8_t* mHash,
                const uint8_t* salt, int32_t saltLength, uint8_t* mPrime, uint8_t* h) {
    memset(mPrime, 0, 8);
    memcpy(mPrime + 8, mHash, size_t(hashLength));
    if (saltLength > 0) memcpy(mPrime + 8 + hashLength, salt, size_t(saltLength));
    digest(mPrime, 8 + hashLength + saltLength, h, hashLength);
}

bool HashShapeValid(ZRsaPssDigestFn digest, int32_t hashLength) {
    return digest && hashLength > 0 && hashLength <= ZRsa::kMaxDigestBytes;
}

} // namespace

namespace ZRsa {

bool EncodePss(ZRsaPssDigestFn digest, int32_t hashLength, const uint8_t* mHash,
               const uint8_t* salt, int32_t saltLength, int32_t emBits, uint8_t* out) {
    if (!mHash || !out || saltLength < 0 || (!salt && saltLength > 0) || emBits <= 0) return false;
    if (!HashShapeValid(digest, hashLength)) return false;
    const int32_t emLength = int32_t((int64_t(emBits) + 7) / 8);
    // Besides the salt, EM must hold H, the 0x01 separator and the trailer; the 64-bit sum keeps a
    // huge saltLength from wrapping past the test.
    if (emLength < hashLength + 2 || int64_t(emLength) < int64_t(hashLength) + saltLength + 2)
        return false;

    const int32_t dbLength = emLength - hashLength - 1;
    uint8_t stack[1560];
    ByteBuffer scratch;
    // Exactly DB, its mask and M'. A 256-byte EM with a 32-byte hash and salt has a 223-byte DB
    // and takes 2 * 223 + 8 + 32 + 32 = 518 bytes, so it stays on the stack.
    if (!AcquireBytes(&scratch, stack, sizeof stack,
                      2 * int64_t(emLength - hashLength) + hashLength + saltLength + 6))
        return false;
    uint8_t* db = scratch.data;
    uint8_t* mask = db + dbLength;
    uint8_t* mPrime = mask + dbLength;
    uint8_t h[kMaxDigestBytes];
    HashMPrime(digest, hashLength, mHash, salt, saltLength, mPrime, h);

    const int32_t zeros = emLength - saltLength - hashLength - 2;
    memset(db, 0, size_t(zeros));
    db[zeros] = 0x01;
    if (saltLength > 0) memcpy(db + zeros + 1, salt, size_t(saltLength));
    const bool ok = Mgf1(digest, hashLength, h, hashLength, mask, dbLength);
    if (ok) {
        for (int32_t i = 0; i < dbLength; ++i)
            out[i] = db[i] ^ mask[i];
        // Keeps EM within emBits bits; the verifier clears the same bits after unmasking, so DB
        // still compares as zeros there.
        out[0] &= TopMask(emLength, emBits);
        memcpy(out + dbLength, h, size_t(hashLength));
        out[emLength - 1] = kTrailer;
    }
    ZSecureZero(h, sizeof h);
    ReleaseBytes(&scratch);
    return ok;
}

bool VerifyPssEncoding(ZRsaPssDigestFn digest, int32_t hashLength, const uint8_t* mHash,
                       const uint8_t* em, int32_t emLength, int32_t emBits, int32_t saltLength) {
    if (!mHash || !em || emBits <= 0 || !HashShapeValid(digest, hashLength)) return false;
    // emLength must be the byte length of emBits, or the top-bit mask has no meaning.
    if (int64_t(emLength) != (int64_t(emBits) + 7) / 8 || emLength < hashLength + 2) return false;
    const int32_t s = saltLength == kSaltHashLength ? hashLength : saltLength;
    // kSaltMax fails here as a negative length; the upper bound keeps the count of zeros below
    // from going negative.
    if (s != kSaltAny && (s < 0 || s > emLength - hashLength - 2)) return false;
    if (em[emLength - 1] != kTrailer || (em[0] & ~TopMask(emLength, emBits))) return false;

    const int32_t dbLength = emLength - hashLength - 1;
    const uint8_t* h = em + dbLength;
    uint8_t stack[1560];
    ByteBuffer scratch;
    if (!AcquireBytes(&scratch, stack, sizeof stack,
                      3 * int64_t(emLength) - 2 * int64_t(hashLength) + 5))
        return false;
    uint8_t* db = scratch.data;
    uint8_t* mPrime = db + dbLength;
    bool ok = Mgf1(digest, hashLength, h, hashLength, db, dbLength);
    for (int32_t i = 0; ok && i < dbLength; ++i)
        db[i] ^= em[i];
    db[0] &= TopMask(emLength, emBits);

    // The encoded message is public: its layout may be read with branches.
    int32_t one = -1;
    if (ok && s == kSaltAny) {
        int32_t i = 0;
        // The first non-zero byte must be the separator: 00 00 01 aa bb gives one = 2 and a
        // two-byte salt, while an all-zero DB is refused.
        while (i < dbLength && db[i] == 0)
            ++i;
        if (i < dbLength && db[i] == 0x01) one = i;
    } else if (ok) {
        const int32_t zeros = dbLength - s - 1;
        int32_t i = 0;
        while (i < zeros && db[i] == 0)
            ++i;
        if (i == zeros && db[zeros] == 0x01) one = zeros;
    }
    ok = ok && one >= 0;
    if (ok) {
        const int32_t saltLen = dbLength - one - 1;
        uint8_t hPrime[kMaxDigestBytes];
        HashMPrime(digest, hashLength, mHash, db + one + 1, saltLen, mPrime, hPrime);
        ok = ZConstTimeEqual(h, hPrime, hashLength);
        ZSecureZero(hPrime, sizeof hPrime);
    }
    ReleaseBytes(&scratch);
    return ok;
}

} // namespace ZRsa
