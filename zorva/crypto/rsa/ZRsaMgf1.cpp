/*
 * Stretches a seed into a mask of the requested length by hashing the seed followed by a 32-bit
 * big-endian counter, once per block, and joining the digests until the mask is full.
 */
#include "ZRsaPss.h"
#include "ZRsaSignWork.h"
#include "ZSecureZero.h"

#include <cstring>

namespace ZRsa {

bool Mgf1(ZRsaPssDigestFn digest, int32_t hashLength, const uint8_t* seed, int32_t seedLength,
          uint8_t* mask, int32_t maskLength) {
    if (!mask || maskLength <= 0) return false;
    // The bound on seedLength keeps seedLength + 4, passed to digest as an int32_t, at 0x7fffffff
    // or less.
    if (!digest || !seed || seedLength < 0 || hashLength <= 0 || hashLength > kMaxDigestBytes ||
        seedLength > 0x7ffffffb) {
        memset(mask, 0, size_t(maskLength));
        return false;
    }
    uint8_t stack[520];
    ByteBuffer input;
    if (!AcquireBytes(&input, stack, sizeof stack, int64_t(seedLength) + 4)) {
        memset(mask, 0, size_t(maskLength));
        return false;
    }
    memcpy(input.data, seed, size_t(seedLength));
    uint8_t* counter = input.data + seedLength;
    uint8_t block[kMaxDigestBytes];
    for (uint32_t i = 0, done = 0; done < uint32_t(maskLength); ++i) {
        counter[0] = uint8_t(i >> 24);
        counter[1] = uint8_t(i >> 16);
        counter[2] = uint8_t(i >> 8);
        counter[3] = uint8_t(i);
        digest(input.data, seedLength + 4, block, hashLength);
        // The last block may be cut: a 100-byte mask with 32-byte hashes takes 32, 32, 32 and then
        // 4 bytes.
        const uint32_t take = uint32_t(maskLength) - done < uint32_t(hashLength)
                                  ? uint32_t(maskLength) - done
                                  : uint32_t(hashLength);
        memcpy(mask + done, block, take);
        done += take;
    }
    ZSecureZero(block, sizeof block);
    ReleaseBytes(&input);
    return true;
}

} // namespace ZRsa
