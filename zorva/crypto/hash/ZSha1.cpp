/*
 * Computes SHA-1 over complete messages and over runs of blocks. Hash checks its signed length and
 * passes to HashData, which feeds ZMdOneShot64 with the initial state and CompressBlocks. That
 * function picks the SHA-extension or the portable routine at run time, and both take and leave
 * the state as big-endian bytes, so they are interchangeable between calls.
 */
#include "ZSha1.h"

#include "ZCpu.h"
#include "ZMdOneShot.h"
#include "ZSecureZero.h"
#include "ZShaBytes.h"

namespace {

constexpr uint8_t kInitialState[20] = {0x67, 0x45, 0x23, 0x01, 0xef, 0xcd, 0xab, 0x89, 0x98, 0xba,
                                       0xdc, 0xfe, 0x10, 0x32, 0x54, 0x76, 0xc3, 0xd2, 0xe1, 0xf0};

inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

namespace ZSha1 {

void CompressBlocks(const uint8_t* blocks, size_t count, uint8_t state[20]) {
    if (count == 0) return;
    if (ZCpu::HasShaNi())
        CompressBlocksShaNi(blocks, count, state);
    else
        CompressBlocksPortable(blocks, count, state);
}

void CompressBlock(const uint8_t* block, uint8_t* state) {
    if (block != nullptr && state != nullptr) CompressBlocks(block, 1, state);
}

void CompressBlocksPortable(const uint8_t* blocks, size_t count, uint8_t state[20]) {
    if (blocks == nullptr || state == nullptr) return;
    uint32_t h[5];
    for (int i = 0; i < 5; ++i)
        h[i] = ZLoadBe32(state + 4 * i);
    // The 80-word schedule lives in a ring of 16. Word t depends on words t - 3, t - 8, t - 14 and
    // t - 16, and the last shares its slot with t: word 16 reads slots 13, 8, 2 and 0, then
    // overwrites slot 0.
    uint32_t w[16];
    for (; count > 0; --count, blocks += 64) {
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t wt;
            if (t < 16) {
                wt = w[t] = ZLoadBe32(blocks + 4 * t);
            } else {
                wt = w[t & 15] =
                    Rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
            }
            // The round constant is folded into f, which leaves one common sum for temp.
            uint32_t f;
            if (t < 20)
                f = ((b & c) | (~b & d)) + 0x5a827999;
            else if (t < 40)
                f = (b ^ c ^ d) + 0x6ed9eba1;
            else if (t < 60)
                f = ((b & c) | (b & d) | (c & d)) + 0x8f1bbcdc;
            else
                f = (b ^ c ^ d) + 0xca62c1d6;
            uint32_t temp = Rotl(a, 5) + f + e + wt;
            // Shifted from e backwards so that each variable is copied before it is overwritten.
            e = d, d = c, c = Rotl(b, 30), b = a, a = temp;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    for (int i = 0; i < 5; ++i)
        ZStoreBe32(state + 4 * i, h[i]);
    ZSecureZero(w, sizeof w);
    ZSecureZero(h, sizeof h);
}

void HashData(const void* data, uint64_t length, uint8_t out[20]) {
    if (out == nullptr) return;
    // Null data with length 0 passes on and yields the digest of the empty message.
    if (data == nullptr && length != 0) {
        ZSecureZero(out, 20);
        return;
    }
    ZMdOneShot64<20>(data, length, kInitialState, CompressBlocks, out);
}

void Hash(const void* data, int32_t length, uint8_t out[20]) {
    if (out == nullptr) return;
    // A negative length is caught before the cast, which would turn it into a huge unsigned one.
    if (length < 0 || (data == nullptr && length > 0)) {
        ZSecureZero(out, 20);
        return;
    }
    HashData(data, static_cast<uint64_t>(length), out);
}

} // namespace ZSha1
