/*
 * Computes SHA-512 and SHA-384, which differ here only in the initial state and the number of
 * words kept. A one-shot hashes whole blocks in place and pads the tail in a local array; a
 * context gathers partial blocks in its buffer across updates and pads there at the end. The
 * finished flag stops further updates and a second finalising, and initialising the context again
 * clears it.
 */
#include "ZSha512.h"

#include "ZBlockBuffer.h"
#include "ZSecureZero.h"
#include "ZShaBytes.h"

#include <cstring>

const uint64_t ZSha512::kInitialSha384[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull,
};
const uint64_t ZSha512::kInitialSha512[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};

void ZSha512::CompressBlocks(const uint8_t* blocks, size_t count, uint64_t state[8]) {
    if (count > 0) CompressBlocksPortable(blocks, count, state);
}

void ZSha512::HashWithIv(const void* data, uint64_t length, uint64_t out[8],
                         const uint64_t initialState[8]) {
    uint64_t state[8];
    uint8_t pad[256] = {};
    memcpy(state, initialState, sizeof state);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // With length 0 the count is 0, so a null p is not read.
    CompressBlocks(p, length / 128, state);
    size_t rest = length % 128;
    if (rest > 0) memcpy(pad, p + (length - rest), rest);
    pad[rest] = 0x80;
    // The 0x80 byte and the 16-byte length must fit after the rest: 111 + 1 + 16 = 128 fills one
    // block, while 112 needs a second. A length of 240 gives rest 112, two blocks, and the bit
    // length in bytes 240 to 255 of pad.
    size_t padBlocks = rest < 112 ? 1 : 2;
    // The bit count is length * 8 as 128 bits; the top three bits that the shift below drops go
    // here.
    ZStoreBe64(pad + 128 * padBlocks - 16, length >> 61);
    ZStoreBe64(pad + 128 * padBlocks - 8, length << 3);
    CompressBlocks(pad, padBlocks, state);
    memcpy(out, state, sizeof state);
    ZSecureZero(state, sizeof state);
    ZSecureZero(pad, sizeof pad);
}

namespace {

bool BadInput(const void* data, int32_t length) {
    return length < 0 || (data == nullptr && length > 0);
}

} // namespace

void ZSha512::Hash(const void* data, int32_t length, uint64_t out[8]) {
    if (out == nullptr) return;
    if (BadInput(data, length)) {
        ZSecureZero(out, 64);
        return;
    }
    HashWithIv(data, static_cast<uint64_t>(length), out, kInitialSha512);
}

void ZSha384::Hash(const void* data, int32_t length, uint64_t out[6]) {
    if (out == nullptr) return;
    if (BadInput(data, length)) {
        ZSecureZero(out, 48);
        return;
    }
    uint64_t full[8];
    ZSha512::HashWithIv(data, static_cast<uint64_t>(length), full, ZSha512::kInitialSha384);
    memcpy(out, full, 48);
    ZSecureZero(full, sizeof full);
}

namespace {

void Start(ZSha512* ctx, const uint64_t initial[8], uint32_t words) {
    if (ctx == nullptr) return;
    memset(ctx, 0, sizeof *ctx);
    memcpy(ctx->state, initial, sizeof ctx->state);
    ctx->outputWords = words;
    ctx->digestLength = static_cast<int32_t>(words * 8);
}

} // namespace

void ZSha512::InitSha384(ZSha512* ctx) {
    Start(ctx, kInitialSha384, 6);
}
void ZSha512::InitSha512(ZSha512* ctx) {
    Start(ctx, kInitialSha512, 8);
}

void ZSha512::Update(ZSha512* ctx, const void* data, int32_t length) {
    if (ctx == nullptr || data == nullptr || length <= 0 || ctx->finished) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = static_cast<size_t>(length);
    uint64_t bits = static_cast<uint64_t>(n) * 8;
    ctx->bitCountLow += bits;
    // A sum smaller than what was added has wrapped: 2^64 - 8 plus 16 leaves 8, so one is carried.
    if (ctx->bitCountLow < bits) ++ctx->bitCountHigh;
    ZBufferBlocks<128>(ctx->buffer, &ctx->fill, p, n, [ctx](const uint8_t* b, size_t count) {
        CompressBlocks(b, count, ctx->state);
    });
}

void ZSha512::Final(ZSha512* ctx) {
    if (ctx == nullptr || ctx->finished) return;
    if (ctx->fill > 127) ctx->fill = 0;
    ctx->buffer[ctx->fill++] = 0x80;
    // fill now counts the 0x80 byte. From 112 pending bytes it becomes 113, leaving no room for
    // the length, so this block is closed and another one carries the length.
    if (ctx->fill > 112) {
        memset(ctx->buffer + ctx->fill, 0, 128 - ctx->fill);
        CompressBlocks(ctx->buffer, 1, ctx->state);
        ctx->fill = 0;
    }
    memset(ctx->buffer + ctx->fill, 0, 112 - ctx->fill);
    ZStoreBe64(ctx->buffer + 112, ctx->bitCountHigh);
    ZStoreBe64(ctx->buffer + 120, ctx->bitCountLow);
    CompressBlocks(ctx->buffer, 1, ctx->state);
    ZSecureZero(ctx->buffer, sizeof ctx->buffer);
    ctx->fill = 0;
    ctx->finished = 1;
}

void ZSha512::GetDigest(const ZSha512* ctx, uint8_t* out, int32_t length) {
    if (out == nullptr || length <= 0) return;
    if (ctx == nullptr) {
        ZSecureZero(out, static_cast<uint64_t>(length));
        return;
    }
    // After Wipe both lengths are 0, so the output is all zeros. The finished flag is not
    // consulted: before Final the bytes are just the chaining value.
    int32_t n =
        ctx->digestLength > 0 ? ctx->digestLength : static_cast<int32_t>(ctx->outputWords * 8);
    if (n > 64) n = 64;
    if (n > length) n = length;
    uint8_t bytes[64];
    for (int i = 0; i < 8; ++i)
        ZStoreBe64(bytes + 8 * i, ctx->state[i]);
    memcpy(out, bytes, static_cast<size_t>(n));
    if (length > n) ZSecureZero(out + n, static_cast<uint64_t>(length - n));
    ZSecureZero(bytes, sizeof bytes);
}

void ZSha512::Wipe(ZSha512* ctx) {
    if (ctx == nullptr) return;
    ZSecureZero(ctx, sizeof *ctx);
    // Set after the zeroing, which would otherwise leave the context looking open.
    ctx->finished = 1;
}
