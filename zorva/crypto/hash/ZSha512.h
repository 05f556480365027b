// SHA-384 and SHA-512: block compression, one-shots and the streaming
// context.
//
// The chaining state is eight 64-bit words in host order. A digest becomes
// bytes only when its words are written big-endian: the one-shots return the
// words as they are, and GetDigest serialises a context's digest.
#pragma once

#include <cstddef>
#include <cstdint>

// A plain record owned by its user; holds no heap memory. Usual order:
// InitSha384 or InitSha512, Update any number of times, Final, GetDigest, Wipe.
struct ZSha512 {
    uint64_t state[8];     // chaining value, host order
    uint64_t bitCountLow;  // message length in bits, low 64 bits
    uint8_t buffer[128];   // pending bytes of an incomplete block
    uint32_t fill;         // bytes in the buffer, 0 to 127
    uint32_t outputWords;  // 6 for SHA-384, 8 for SHA-512
    uint64_t bitCountHigh; // carries out of the low half
    uint8_t finished;      // 1 once Final or Wipe has run
    int32_t digestLength;  // 48 or 64

    static const uint64_t kInitialSha384[8];
    static const uint64_t kInitialSha512[8];

    // One-shot SHA-512 as eight host-order words. A null output does nothing;
    // a negative length, or null data with a positive length, zero-fills it.
    static void Hash(const void* data, int32_t length, uint64_t out[8]);
    // From a given initial state; no argument checks.
    static void HashWithIv(const void* data, uint64_t length, uint64_t out[8],
                           const uint64_t initialState[8]);

    static void InitSha384(ZSha512* ctx);
    static void InitSha512(ZSha512* ctx);
    // Ignored for a null or finished context, null data or a length <= 0.
    static void Update(ZSha512* ctx, const void* data, int32_t length);
    // The digest stays in the state words. Nothing happens when finished.
    static void Final(ZSha512* ctx);
    // Writes the digest big-endian: min(digest length, 64, length) bytes,
    // then zeros up to `length`. A null context zero-fills `length` bytes.
    static void GetDigest(const ZSha512* ctx, uint8_t* out, int32_t length);
    // Zeroes the record and marks it finished, so later calls do nothing.
    static void Wipe(ZSha512* ctx);

    // Compression of consecutive 128-byte blocks; null or count 0 does nothing.
    static void CompressBlocks(const uint8_t* blocks, size_t count, uint64_t state[8]);
    static void CompressBlocksPortable(const uint8_t* blocks, size_t count, uint64_t state[8]);
};

namespace ZSha384 {
// One-shot SHA-384 as six host-order words, with the argument rules of ZSha512::Hash.
void Hash(const void* data, int32_t length, uint64_t out[6]);
} // namespace ZSha384
