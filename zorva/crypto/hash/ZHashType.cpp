/*
 * Picks the starting state, block function, length encoding and digest width for a hash type, and
 * builds one-shot digests from them. Two families stay apart: MD5, SHA-1, SHA-224 and SHA-256 use
 * 64-byte blocks and a state kept as bytes, while the SHA-512 group keeps eight native 64-bit
 * words. A digest runs in a fixed order: load the state, compress the whole blocks, compress the
 * padded tail, store the leading words. Each init function refuses the other family's types, and
 * the digest functions rely on that to reject them.
 */
#include "ZHashType.h"

#include "ZMd5.h"
#include "ZSecureZero.h"
#include "ZSha1.h"
#include "ZSha256.h"
#include "ZSha512.h"
#include "ZShaBytes.h"

#include <cstring>

namespace {

// State bytes are held in digest order, so storing a digest is a plain copy. MD5's first word
// 0x67452301 is little-endian here (01 23 45 67); SHA-1 holds the same word big-endian (67 45 23
// 01).
constexpr uint8_t kMd5Initial[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                     0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
constexpr uint8_t kSha1Initial[20] = {0x67, 0x45, 0x23, 0x01, 0xef, 0xcd, 0xab, 0x89, 0x98, 0xba,
                                      0xdc, 0xfe, 0x10, 0x32, 0x54, 0x76, 0xc3, 0xd2, 0xe1, 0xf0};
// All eight words are needed for compression, although the digest shows only the first seven.
constexpr uint8_t kSha224Initial[32] = {
    0xc1, 0x05, 0x9e, 0xd8, 0x36, 0x7c, 0xd5, 0x07, 0x30, 0x70, 0xdd, 0x17, 0xf7, 0x0e, 0x59, 0x39,
    0xff, 0xc0, 0x0b, 0x31, 0x68, 0x58, 0x15, 0x11, 0x64, 0xf9, 0x8f, 0xa7, 0xbe, 0xfa, 0x4f, 0xa4,
};
constexpr uint64_t kSha512_224Initial[8] = {
    0x8c3d37c819544da2ull, 0x73e1996689dcd4d6ull, 0x1dfab7ae32ff9c82ull, 0x679dd514582f9fcfull,
    0x0f6d2b697bd44da8ull, 0x77e36f7304c48942ull, 0x3f9d85a86a1d36c8ull, 0x1112e6ad91d692a1ull,
};
constexpr uint64_t kSha512_256Initial[8] = {
    0x22312194fc2bf72cull, 0x9f555fa3c84c64c2ull, 0x2393b86b6f53b151ull, 0x963877195940eabdull,
    0x96283ee2a88effe3ull, 0xbe5e1e2553863992ull, 0x2b0199fc2c85b8aaull, 0x0eb72ddc81c52ca2ull,
};

// A null pointer is accepted with length 0, so the empty message can be hashed.
bool BadInput(const void* data, int32_t length) {
    return length < 0 || (data == nullptr && length > 0);
}

} // namespace

bool ZHashInitState(ZHashType type, int32_t* digestLength, int32_t* wordCount, uint8_t state[32]) {
    if (state == nullptr) return false;
    // Clearing first leaves zeros behind the shorter MD5 and SHA-1 states, and a zero state for a
    // refused type.
    memset(state, 0, 32);
    int32_t digest, words;
    switch (type) {
    case ZHashType::Md5:
        digest = 16, words = 4, memcpy(state, kMd5Initial, 16);
        break;
    case ZHashType::Sha1:
        digest = 20, words = 5, memcpy(state, kSha1Initial, 20);
        break;
    case ZHashType::Sha256:
        digest = 32, words = 8, memcpy(state, ZSha256::kInitialState, 32);
        break;
    case ZHashType::Sha224:
        digest = 28, words = 8, memcpy(state, kSha224Initial, 32);
        break;
    default:
        return false;
    }
    if (digestLength != nullptr) *digestLength = digest;
    if (wordCount != nullptr) *wordCount = words;
    return true;
}

bool ZHash512InitState(ZHashType type, int32_t* digestLength, uint64_t state[8]) {
    if (state == nullptr) return false;
    const uint64_t* initial;
    int32_t digest;
    switch (type) {
    case ZHashType::Sha384:
        initial = ZSha512::kInitialSha384, digest = 48;
        break;
    case ZHashType::Sha512:
        initial = ZSha512::kInitialSha512, digest = 64;
        break;
    case ZHashType::Sha512_224:
        initial = kSha512_224Initial, digest = 28;
        break;
    case ZHashType::Sha512_256:
        initial = kSha512_256Initial, digest = 32;
        break;
    default:
        memset(state, 0, 64);
        return false;
    }
    memcpy(state, initial, 64);
    if (digestLength != nullptr) *digestLength = digest;
    return true;
}

void ZHashCompressBlocks(ZHashType type, const uint8_t* blocks, uint64_t count, uint8_t state[32]) {
    switch (type) {
    case ZHashType::Md5:
        ZMd5::CompressBlocks(blocks, count, state);
        break;
    case ZHashType::Sha1:
        ZSha1::CompressBlocks(blocks, count, state);
        break;
    case ZHashType::Sha256:
    case ZHashType::Sha224:
        ZSha256::CompressBlocks(blocks, count, state);
        break;
    default:
        break;
    }
}

// Fills only the last 8 bytes of the block; the 0x80 marker and zeros before them are the caller's
// job.
void ZHashPutBitLength(ZHashType type, uint8_t block[64], uint64_t bitCount) {
    if (type == ZHashType::Md5)
        ZStoreLe64(block + 56, bitCount);
    else
        ZStoreBe64(block + 56, bitCount);
}

// Rounds length down to whole words (30 copies 28). There is no upper limit here, so callers must
// keep length within the state.
void ZHashStoreDigest(ZHashType type, const uint8_t* words, uint8_t* out, int32_t length) {
    if (words == nullptr || out == nullptr || length < 4) return;
    memcpy(out, words, static_cast<size_t>(length / 4) * 4);
}

void ZHash512StoreDigest(const uint64_t words[8], uint8_t* out, int32_t length) {
    if (words == nullptr || out == nullptr || length <= 0) return;
    if (length > 64) length = 64;
    int32_t whole = length / 8;
    for (int32_t i = 0; i < whole; ++i)
        ZStoreBe64(out + 8 * i, words[i]);
    // SHA-512/224 ends mid-word: 28 bytes are three whole words plus the high half of the fourth.
    if (length % 8 == 4) ZStoreBe32(out + 8 * whole, static_cast<uint32_t>(words[whole] >> 32));
}

void ZHash512CompressBlocks(const uint8_t* blocks, uint64_t count, uint64_t state[8]) {
    ZSha512::CompressBlocks(blocks, count, state);
}

bool ZHashDigest(ZHashType type, const void* data, int32_t length, uint8_t* out,
                 int32_t outLength) {
    if (out == nullptr || outLength <= 0) return false;
    uint8_t state[32];
    int32_t digest = 0;
    // The init call must come first, since it sets the digest width that outLength is checked
    // against. A shorter multiple of 4 gives a truncated digest.
    if (!ZHashInitState(type, &digest, nullptr, state) || BadInput(data, length) ||
        outLength > digest || outLength % 4 != 0) {
        ZSecureZero(out, static_cast<uint64_t>(outLength));
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = static_cast<size_t>(length);
    ZHashCompressBlocks(type, p, n / 64, state);
    uint8_t pad[128] = {};
    size_t rest = n % 64;
    if (rest > 0) memcpy(pad, p + (n - rest), rest);
    pad[rest] = 0x80;
    // The marker and the 8-byte length must both fit after the tail. With 55 bytes left the marker
    // takes byte 55 and one block is enough; with 56 it would overlap the length, so a second
    // block is used.
    size_t end = rest < 56 ? 64 : 128;
    ZHashPutBitLength(type, pad + end - 64, static_cast<uint64_t>(n) * 8);
    ZHashCompressBlocks(type, pad, end / 64, state);
    ZHashStoreDigest(type, state, out, outLength);
    ZSecureZero(state, sizeof state);
    ZSecureZero(pad, sizeof pad);
    return true;
}

bool ZHash512Digest(ZHashType type, const void* data, int32_t length, uint8_t* out,
                    int32_t outLength) {
    if (out == nullptr || outLength <= 0) return false;
    uint64_t state[8];
    int32_t digest = 0;
    if (!ZHash512InitState(type, &digest, state) || BadInput(data, length) || outLength > digest ||
        outLength % 4 != 0) {
        ZSecureZero(out, static_cast<uint64_t>(outLength));
        return false;
    }
    // The same array supplies the starting words and receives the final ones.
    ZSha512::HashWithIv(data, static_cast<uint64_t>(length), state, state);
    ZHash512StoreDigest(state, out, outLength);
    ZSecureZero(state, sizeof state);
    return true;
}
