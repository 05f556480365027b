/*
 * Derives key bytes from a password by iterated HMAC. The password is prepared once as an HMAC
 * key, which then serves every MAC of the run. For each output block FirstU computes the first
 * value from salt and block index, and Derive chains MacShort over it and XORs the results
 * together.
 */
#include "ZPbkdf2.h"

#include "ZBytes.h"
#include "ZHmac.h"
#include "ZMemOverlap.h"
#include "ZSecureZero.h"
#include "ZShaBytes.h"

#include <cstring>

namespace {

// Salts up to this length fit with the block index into one short MAC.
constexpr int32_t kShortSaltMax = 51;

// U1 = HMAC(P, S || INT(block)).
void FirstU(const ZHmacKey* key, const uint8_t* salt, int32_t saltLength, uint32_t block,
            uint8_t* u, int32_t h) {
    uint8_t index[4];
    ZStoreBe32(index, block);
    // 51 salt bytes plus the 4-byte index make 55, the most MacShort accepts with a 64-byte block;
    // a 52-byte salt takes the streaming path.
    if (saltLength <= kShortSaltMax) {
        uint8_t buf[56];
        if (saltLength > 0) memcpy(buf, salt, static_cast<size_t>(saltLength));
        memcpy(buf + saltLength, index, 4);
        ZHmacKey::MacShort(key, buf, saltLength + 4, u);
        ZSecureZero(buf, sizeof buf);
        return;
    }
    ZHmac ctx;
    ZHmac::StartWithKey(&ctx, key);
    ZHmac::Update(&ctx, salt, saltLength);
    ZHmac::Update(&ctx, index, 4);
    ZHmac::Final(&ctx, key->type, u, h);
}

} // namespace

namespace ZPbkdf2 {

bool Derive(ZHashType type, int32_t h, const void* password, int32_t passwordLength,
            const void* salt, int32_t saltLength, int32_t iterations, uint8_t* out,
            int32_t outLength) {
    if (out == nullptr || outLength < 1 || outLength > kMaxLength) return false;
    size_t outSize = static_cast<size_t>(outLength);
    ZHmacKey key;
    // Set comes last: an earlier failure leaves the key unwritten and a failing Set wipes it, so
    // this branch has no key to wipe.
    if (iterations < 1 || iterations > kMaxLength || passwordLength < 0 ||
        (password == nullptr && passwordLength > 0) || saltLength < 0 || saltLength > kMaxLength ||
        (salt == nullptr && saltLength > 0) ||
        !ZHmacKey::Set(&key, type, password, passwordLength)) {
        ZSecureZero(out, outSize);
        return false;
    }
    // The match also bounds h to 32, the largest digest of this hash family and the size of u and
    // t.
    if (key.digestLength != h) {
        ZHmacKey::Wipe(&key);
        ZSecureZero(out, outSize);
        return false;
    }
    // The first output block would overwrite a salt inside the output that
    // later blocks still need.
    const uint8_t* s = static_cast<const uint8_t*>(salt);
    ZBytes saltCopy;
    // With a single output block no copy is needed, as the salt is read before anything is written
    // to out.
    if (saltLength > 0 && outLength > h && ZMemOverlaps(salt, saltLength, out, outLength)) {
        saltCopy = ZBytes::FromData(salt, static_cast<uint32_t>(saltLength));
        if (saltCopy.Size() != saltLength) {
            ZHmacKey::Wipe(&key);
            ZSecureZero(out, outSize);
            return false;
        }
        s = saltCopy.Data();
    }
    uint8_t u[32], t[32];
    size_t written = 0;
    // For outLength 80 and h 32 this runs three times, taking 32, 32 and 16 bytes.
    for (uint32_t block = 1; written < outSize; ++block) {
        FirstU(&key, s, saltLength, block, u, h);
        // t starts as the first value, so the loop counts from 2 and one iteration leaves it
        // unchanged.
        memcpy(t, u, static_cast<size_t>(h));
        for (int32_t j = 2; j <= iterations; ++j) {
            // Input and output may be the same buffer because MacShort copies its data before it
            // writes the result.
            ZHmacKey::MacShort(&key, u, h, u);
            for (int32_t i = 0; i < h; ++i)
                t[i] ^= u[i];
        }
        size_t take =
            outSize - written < static_cast<size_t>(h) ? outSize - written : static_cast<size_t>(h);
        memcpy(out + written, t, take);
        written += take;
    }
    ZSecureZero(u, sizeof u);
    ZSecureZero(t, sizeof t);
    ZHmacKey::Wipe(&key);
    saltCopy.SecureRelease();
    return true;
}

bool Sha256(const void* password, int32_t passwordLength, const void* salt, int32_t saltLength,
            int32_t iterations, uint8_t* out, int32_t outLength) {
    return Derive(ZHashType::Sha256, 32, password, passwordLength, salt, saltLength, iterations,
                  out, outLength);
}

} // namespace ZPbkdf2
