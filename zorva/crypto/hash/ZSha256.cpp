/*
 * Provides SHA-256 one-shots and block compression, plus a streaming context that also serves
 * other hashes with 64-byte blocks. Init sets the context up for SHA-256; its blockFunction and
 * lengthWriter pointers determine which hash Update and Final run. Update passes full blocks to
 * ProcessBlocks and keeps the remainder in the buffer, and Final pads that remainder. Final
 * returns no digest: the result stays in the context's state.
 */
#include "ZSha256.h"

#include "ZBlockBuffer.h"
#include "ZCpu.h"
#include "ZMd5.h"
#include "ZMdOneShot.h"
#include "ZSecureZero.h"
#include "ZSha1.h"
#include "ZShaBytes.h"

#include <cstring>

const uint8_t ZSha256::kInitialState[32] = {
    0x6a, 0x09, 0xe6, 0x67, 0xbb, 0x67, 0xae, 0x85, 0x3c, 0x6e, 0xf3, 0x72, 0xa5, 0x4f, 0xf5, 0x3a,
    0x51, 0x0e, 0x52, 0x7f, 0x9b, 0x05, 0x68, 0x8c, 0x1f, 0x83, 0xd9, 0xab, 0x5b, 0xe0, 0xcd, 0x19,
};

void ZSha256::CompressBlocks(const uint8_t* blocks, size_t count, uint8_t state[32]) {
    if (count == 0) return;
    if (ZCpu::HasShaNi())
        CompressBlocksShaNi(blocks, count, state);
    else
        CompressBlocksPortable(blocks, count, state);
}

void ZSha256::CompressBlock(const uint8_t* block, uint8_t state[32]) {
    if (block != nullptr && state != nullptr) CompressBlocks(block, 1, state);
}

void ZSha256::HashWithIv(const void* data, uint64_t length, uint8_t out[32],
                         const uint8_t initialState[32]) {
    ZMdOneShot64<32>(data, length, initialState, CompressBlocks, out);
}

void ZSha256::Hash(const void* data, int32_t length, uint8_t out[32]) {
    if (out == nullptr) return;
    if (length < 0 || (data == nullptr && length > 0)) {
        ZSecureZero(out, 32);
        return;
    }
    HashWithIv(data, static_cast<uint64_t>(length), out, kInitialState);
}

void ZSha256::PutBitLength(uint8_t* finalBlock, uint64_t bitCount) {
    if (finalBlock != nullptr) ZStoreBe64(finalBlock + 56, bitCount);
}

// The memset also clears fill, totalLength and finished, so Init can restart a used context.
void ZSha256::Init(ZSha256* ctx) {
    if (ctx == nullptr) return;
    memset(ctx, 0, sizeof *ctx);
    memcpy(ctx->state, kInitialState, 32);
    ctx->stateWordCount = 8;
    ctx->blockFunction = CompressBlock;
    ctx->lengthWriter = PutBitLength;
}

void ZSha256::ProcessBlocks(ZSha256* ctx, const uint8_t* blocks, size_t count) {
    if (ctx == nullptr || ctx->blockFunction == nullptr || count == 0) return;
    // The known block functions take the whole run at once.
    if (ctx->blockFunction == CompressBlock) {
        CompressBlocks(blocks, count, ctx->state);
    } else if (ctx->blockFunction == ZSha1::CompressBlock) {
        ZSha1::CompressBlocks(blocks, count, ctx->state);
    } else if (ctx->blockFunction == ZMd5::CompressBlock) {
        ZMd5::CompressBlocks(blocks, count, ctx->state);
    } else {
        for (; count > 0; --count, blocks += 64)
            ctx->blockFunction(blocks, ctx->state);
    }
}

void ZSha256::Update(ZSha256* ctx, const void* data, int32_t length) {
    if (ctx == nullptr || data == nullptr || length <= 0 || ctx->finished) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = static_cast<size_t>(length);
    // Counts every byte accepted, buffered or not, because the padding encodes the whole message
    // length.
    ctx->totalLength += n;
    ZBufferBlocks<64>(ctx->buffer, &ctx->fill, p, n,
                      [ctx](const uint8_t* b, size_t count) { ProcessBlocks(ctx, b, count); });
}

void ZSha256::Final(ZSha256* ctx) {
    if (ctx == nullptr || ctx->finished) return;
    // An out-of-range fill would make the memset size below wrap around, so it is reset first.
    if (ctx->fill > 63) ctx->fill = 0;
    if (ctx->stateWordCount > 8) ctx->stateWordCount = 8;
    memset(ctx->buffer + ctx->fill, 0, 64 - ctx->fill);
    ctx->buffer[ctx->fill] = 0x80;
    // The length needs bytes 56 to 63. With fill 55 the 0x80 marker lands in byte 55 and one block
    // is enough; with fill 56 it lands in byte 56, so this block goes out without a length and a
    // zeroed one carries it.
    if (ctx->fill >= 56) {
        ProcessBlocks(ctx, ctx->buffer, 1);
        memset(ctx->buffer, 0, 64);
    }
    // The count is in bits: a 3-byte message stores 24, which PutBitLength places as 0x18 in byte
    // 63.
    if (ctx->lengthWriter != nullptr) ctx->lengthWriter(ctx->buffer, ctx->totalLength * 8);
    ProcessBlocks(ctx, ctx->buffer, 1);
    ZSecureZero(ctx->buffer, sizeof ctx->buffer);
    ctx->fill = 0;
    // From here Update and a second Final do nothing, so the digest in state is not padded again.
    ctx->finished = 1;
}
