// SHA-256 (and the 64-byte-block machinery SHA-1 and MD5 share with it):
// block compression, one-shots and the streaming context.
//
// The chaining state is held as big-endian bytes, the digest's own order:
// once the last block is compressed the state bytes are the digest. The
// block functions take the SHA extensions when ZCpu::HasShaNi says so, asked
// at every call.
#pragma once

#include <cstddef>
#include <cstdint>

class ZBytes;

// A plain record owned by its user; holds no heap memory. Usual order: Init,
// Update any number of times, Final, read the first 32 bytes, then wipe it.
struct ZSha256 {
    using BlockFunction = void (*)(const uint8_t* block, uint8_t* state);
    using LengthWriter = void (*)(uint8_t* finalBlock, uint64_t bitCount);

    uint8_t state[32];           // big-endian chaining value; the digest after Final
    uint32_t stateWordCount;     // 8 for SHA-256
    uint64_t totalLength;        // bytes fed so far
    BlockFunction blockFunction; // compresses one 64-byte block
    LengthWriter lengthWriter;   // writes the length into the last block; may be null
    uint8_t buffer[64];          // pending bytes of an incomplete block
    uint32_t fill;               // bytes in the buffer, 0 to 63
    uint8_t finished;            // 1 once Final has run

    static const uint8_t kInitialState[32];

    // One-shot SHA-256. A null output does nothing; a negative length, or null
    // data with a positive length, zero-fills it. Null data with length 0 is
    // the empty message.
    static void Hash(const void* data, int32_t length, uint8_t out[32]);
    // From a given big-endian initial state; no argument checks.
    static void HashWithIv(const void* data, uint64_t length, uint8_t out[32],
                           const uint8_t initialState[32]);

    // A new 32-byte buffer with the digest of `input`; empty when it cannot be made.
    static ZBytes HashBytes(const ZBytes& input);

    // Streaming; calls on a null or finished context are ignored.
    static void Init(ZSha256* ctx);
    static void Update(ZSha256* ctx, const void* data, int32_t length);
    static void Final(ZSha256* ctx);
    // Runs `count` whole blocks through the context's block function, as one
    // run when it is one of the known block functions.
    static void ProcessBlocks(ZSha256* ctx, const uint8_t* blocks, size_t count);
    // Writes the bit count big-endian into bytes 56 to 63 of the block.
    static void PutBitLength(uint8_t* finalBlock, uint64_t bitCount);

    // Compression of consecutive 64-byte blocks; null or count 0 does nothing.
    static void CompressBlocks(const uint8_t* blocks, size_t count, uint8_t state[32]);
    static void CompressBlock(const uint8_t* block, uint8_t state[32]);
    static void CompressBlocksPortable(const uint8_t* blocks, size_t count, uint8_t state[32]);
    // Needs ZCpu::HasShaNi.
    static void CompressBlocksShaNi(const uint8_t* blocks, size_t count, uint8_t state[32]);
};
