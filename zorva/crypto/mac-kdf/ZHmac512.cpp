/*
 * Computes HMAC over the 128-byte-block hashes, whose chaining state is eight 64-bit words. Set
 * turns a key into two states, one after the ipad block and one after the opad block, and both
 * MacShort and the streaming context continue from copies of them. A streamed message runs through
 * Init or StartWithKey, then Update, then Final. Type None marks failure and carries it forward,
 * so an error in an early step surfaces as a zero-filled output in Final.
 */
#include "ZHmac512.h"

#include "ZBlockBuffer.h"
#include "ZSecureZero.h"
#include "ZShaBytes.h"

#include <cstring>

namespace {

// Takes the digest length from the initial-state call and drops the state. A rejected type gives
// 0, which cannot match in Final, where d is at least 1.
int32_t DigestLengthOf(ZHashType type) {
    uint64_t state[8];
    int32_t digest = 0;
    return ZHash512InitState(type, &digest, state) ? digest : 0;
}

// The 128-bit length field; its upper half is always zero here.
void PutBitLength(uint8_t block[128], uint64_t bits) {
    memset(block + 112, 0, 8);
    ZStoreBe64(block + 120, bits);
}

} // namespace

bool ZHmac512Key::Set(ZHmac512Key* key, ZHashType type, const void* keyBytes, int32_t keyLength) {
    if (key == nullptr) return false;
    int32_t digest = 0;
    uint64_t initial[8];
    if (!ZHash512InitState(type, &digest, initial) || keyLength < 0 ||
        (keyBytes == nullptr && keyLength > 0)) {
        Wipe(key);
        return false;
    }
    // The zeros pad a short key to a full block. A 128-byte key is used as it is, while a 129-byte
    // key under SHA-384 becomes a 48-byte digest followed by 80 zeros.
    uint8_t block[128] = {};
    if (keyLength > 128)
        ZHash512Digest(type, keyBytes, keyLength, block, digest);
    else if (keyLength > 0)
        memcpy(block, keyBytes, static_cast<size_t>(keyLength));
    uint8_t pad[128];
    memcpy(key->inner, initial, 64);
    memcpy(key->outer, initial, 64);
    for (int i = 0; i < 128; ++i)
        pad[i] = block[i] ^ 0x36;
    ZHash512CompressBlocks(pad, 1, key->inner);
    for (int i = 0; i < 128; ++i)
        pad[i] = block[i] ^ 0x5c;
    ZHash512CompressBlocks(pad, 1, key->outer);
    // Set only after both states are ready, since MacShort and StartWithKey take any type but None
    // as a usable key.
    key->type = type;
    key->digestLength = static_cast<uint8_t>(digest);
    ZSecureZero(block, sizeof block);
    ZSecureZero(pad, sizeof pad);
    return true;
}

void ZHmac512Key::Wipe(ZHmac512Key* key) {
    if (key == nullptr) return;
    ZSecureZero(key, sizeof *key);
    key->type = ZHashType::None;
}

void ZHmac512Key::MacShort(const ZHmac512Key* key, const void* data, int32_t length, uint8_t* out) {
    if (out == nullptr || key == nullptr || key->type == ZHashType::None) return;
    int32_t d = key->digestLength;
    // 111 is the limit because the 0x80 marker and the 16-byte length field must share the block:
    // 111 + 1 + 16 = 128.
    if (length > 111 || length < 0 || (data == nullptr && length > 0)) {
        if (d > 0) ZSecureZero(out, static_cast<uint64_t>(d));
        return;
    }
    if (d == 0 || d > 64) return;
    uint8_t block[128] = {};
    uint64_t state[8];
    if (length > 0) memcpy(block, data, static_cast<size_t>(length));
    block[length] = 0x80;
    PutBitLength(block, (128 + static_cast<uint64_t>(length)) * 8);
    // Works on a copy, so the prepared key stays usable for further messages.
    memcpy(state, key->inner, 64);
    ZHash512CompressBlocks(block, 1, state);

    // Clears the message and its length field; the outer block must be zero between the digest's
    // marker and the new length.
    memset(block, 0, sizeof block);
    ZHash512StoreDigest(state, block, d);
    block[d] = 0x80;
    PutBitLength(block, (128 + static_cast<uint64_t>(d)) * 8);
    memcpy(state, key->outer, 64);
    ZHash512CompressBlocks(block, 1, state);
    ZHash512StoreDigest(state, out, d);
    ZSecureZero(block, sizeof block);
    ZSecureZero(state, sizeof state);
}

void ZHmac512::Wipe(ZHmac512* ctx) {
    if (ctx == nullptr) return;
    ZSecureZero(ctx, sizeof *ctx);
    ctx->type = ZHashType::None;
}

bool ZHmac512::StartWithKey(ZHmac512* ctx, const ZHmac512Key* key) {
    if (ctx == nullptr) return false;
    if (key == nullptr || key->type == ZHashType::None) {
        Wipe(ctx);
        return false;
    }
    // Also sets fill to 0 and leaves zeros in the upper half of outer.
    memset(ctx, 0, sizeof *ctx);
    memcpy(ctx->outer, key->outer, 64);
    memcpy(ctx->inner, key->inner, 64);
    // The ipad block is already in the inner state: 128 * 8 = 1024 bits.
    ctx->bitCount = 1024;
    ctx->type = key->type;
    return true;
}

void ZHmac512::Init(ZHmac512* ctx, ZHashType type, const void* key, int32_t keyLength) {
    if (ctx == nullptr) return;
    ZHmac512Key prepared;
    if (ZHmac512Key::Set(&prepared, type, key, keyLength))
        StartWithKey(ctx, &prepared);
    else
        Wipe(ctx);
    ZHmac512Key::Wipe(&prepared);
}

void ZHmac512::Update(ZHmac512* ctx, const void* data, int32_t length) {
    if (ctx == nullptr || ctx->type == ZHashType::None || length == 0) return;
    // Null data with length 0 has already returned above as a no-op. The invalid mark sticks:
    // later updates are ignored until the context is started again.
    if (length < 0 || data == nullptr) {
        ctx->type = ZHashType::None;
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = static_cast<size_t>(length);
    ctx->bitCount += static_cast<uint64_t>(n) * 8;
    // Final relies on the unprocessed tail being in buffer, with its size in fill.
    ZBufferBlocks<128>(ctx->buffer, &ctx->fill, p, n, [ctx](const uint8_t* b, size_t count) {
        ZHash512CompressBlocks(b, count, ctx->inner);
    });
}

void ZHmac512::Final(ZHmac512* ctx, ZHashType type, uint8_t* out, int32_t d) {
    if (out == nullptr || d < 1) return;
    if (ctx == nullptr) {
        ZSecureZero(out, static_cast<uint64_t>(d));
        return;
    }
    // Refuses a length that is not the full digest, so a shorter d cannot be used to truncate the
    // MAC.
    if (type != ctx->type || type == ZHashType::None || d != DigestLengthOf(type)) {
        ZSecureZero(out, static_cast<uint64_t>(d));
        Wipe(ctx);
        return;
    }
    if (ctx->fill < 0 || ctx->fill > 127) ctx->fill = 0;
    uint8_t* b = ctx->buffer;
    b[ctx->fill++] = 0x80;
    // fill now counts the marker. A 111-byte tail gives 112 and still fits; a 112-byte tail gives
    // 113, so this block is closed with zeros and the length goes into a second one.
    if (ctx->fill > 112) {
        memset(b + ctx->fill, 0, static_cast<size_t>(128 - ctx->fill));
        ZHash512CompressBlocks(b, 1, ctx->inner);
        ctx->fill = 0;
    }
    memset(b + ctx->fill, 0, static_cast<size_t>(112 - ctx->fill));
    PutBitLength(b, ctx->bitCount);
    ZHash512CompressBlocks(b, 1, ctx->inner);

    uint8_t block[128] = {};
    uint64_t state[8];
    ZHash512StoreDigest(ctx->inner, block, d);
    block[d] = 0x80;
    // The outer message is the opad block plus the digest: for SHA-384, (128 + 48) * 8 = 1408
    // bits.
    PutBitLength(block, (128 + static_cast<uint64_t>(d)) * 8);
    memcpy(state, ctx->outer, 64);
    ZHash512CompressBlocks(block, 1, state);
    ZHash512StoreDigest(state, out, d);
    ZSecureZero(block, sizeof block);
    ZSecureZero(state, sizeof state);
    Wipe(ctx);
}

void ZHmac512::FinalSha384(ZHmac512* ctx, uint8_t out[48]) {
    Final(ctx, ZHashType::Sha384, out, 48);
}

void ZHmac512::FinalSha512(ZHmac512* ctx, uint8_t out[64]) {
    Final(ctx, ZHashType::Sha512, out, 64);
}

// Affects only the outer hash that Final runs; the inner state, the buffered data and the type
// stay as they are.
void ZHmac512::SetOuterState(ZHmac512* ctx, const uint64_t state[8]) {
    if (ctx == nullptr || state == nullptr) return;
    memcpy(ctx->outer, state, 64);
    memset(ctx->outer + 8, 0, 64);
}

void ZHmac512::LoadOuterState(const ZHmac512* ctx, uint64_t state[8]) {
    if (ctx != nullptr && state != nullptr) memcpy(state, ctx->outer, 64);
}
