#include "ZHmac.h"

#include "ZBlockBuffer.h"
#include "ZHmac512.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

int32_t DigestLengthOf(ZHashType type) {
    uint8_t state[32];
    int32_t digest = 0;
    return ZHashInitState(type, &digest, nullptr, state) ? digest : 0;
}

} // namespace

void ZHmac::Wipe(ZHmac* ctx) {
    if (ctx == nullptr) return;
    ZSecureZero(ctx, sizeof *ctx);
    // All-zero would read as a valid MD5 context.
    ctx->type = ZHashType::None;
}

bool ZHmac::StartWithKey(ZHmac* ctx, const ZHmacKey* key) {
    if (ctx == nullptr) return false;
    if (key == nullptr || key->type == ZHashType::None) {
        Wipe(ctx);
        return false;
    }
    memset(ctx, 0, sizeof *ctx);
    memcpy(ctx->outer, key->outer, 32);
    memcpy(ctx->inner, key->inner, 32);
    ctx->bitCount = 512;
    ctx->type = key->type;
    return true;
}

void ZHmac::Init(ZHmac* ctx, ZHashType type, const void* key, int32_t keyLength) {
    if (ctx == nullptr) return;
    ZHmacKey prepared;
    if (ZHmacKey::Set(&prepared, type, key, keyLength))
        StartWithKey(ctx, &prepared);
    else
        Wipe(ctx);
    ZHmacKey::Wipe(&prepared);
}

void ZHmac::Update(ZHmac* ctx, const void* data, int32_t length) {
    if (ctx == nullptr || ctx->type == ZHashType::None || length == 0) return;
    if (length < 0 || data == nullptr) {
        ctx->type = ZHashType::None;
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = static_cast<size_t>(length);
    ctx->bitCount += static_cast<uint64_t>(n) * 8;
    ZBufferBlocks<64>(ctx->buffer, &ctx->fill, p, n, [ctx](const uint8_t* b, size_t count) {
        ZHashCompressBlocks(ctx->type, b, count, ctx->inner);
    });
}

void ZHmac::Final(ZHmac* ctx, ZHashType type, uint8_t* out, int32_t d) {
    if (out == nullptr || d < 1) return;
    if (ctx == nullptr) {
        ZSecureZero(out, static_cast<uint64_t>(d));
        return;
    }
    if (type != ctx->type || type == ZHashType::None || d != DigestLengthOf(type)) {
        ZSecureZero(out, static_cast<uint64_t>(d));
        Wipe(ctx);
        return;
    }
    // Inner hash: pad and length after the buffered tail.
    if (ctx->fill < 0 || ctx->fill > 63) ctx->fill = 0;
    uint8_t* b = ctx->buffer;
    b[ctx->fill++] = 0x80;
    if (ctx->fill > 56) {
        memset(b + ctx->fill, 0, static_cast<size_t>(64 - ctx->fill));
        ZHashCompressBlocks(type, b, 1, ctx->inner);
        ctx->fill = 0;
    }
    memset(b + ctx->fill, 0, static_cast<size_t>(56 - ctx->fill));
    ZHashPutBitLength(type, b, ctx->bitCount);
    ZHashCompressBlocks(type, b, 1, ctx->inner);

    // Outer hash of the inner digest.
    uint8_t block[64] = {};
    uint8_t state[32];
    memcpy(block, ctx->inner, static_cast<size_t>(d));
    block[d] = 0x80;
    ZHashPutBitLength(type, block, (64 + static_cast<uint64_t>(d)) * 8);
    memcpy(state, ctx->outer, 32);
    ZHashCompressBlocks(type, block, 1, state);
    ZHashStoreDigest(type, state, out, d);
    ZSecureZero(block, sizeof block);
    ZSecureZero(state, sizeof state);
    Wipe(ctx);
}

void ZHmac::FinalSha1(ZHmac* ctx, uint8_t out[20]) {
    Final(ctx, ZHashType::Sha1, out, 20);
}
void ZHmac::FinalSha224(ZHmac* ctx, uint8_t out[28]) {
    Final(ctx, ZHashType::Sha224, out, 28);
}
void ZHmac::FinalSha256(ZHmac* ctx, uint8_t out[32]) {
    Final(ctx, ZHashType::Sha256, out, 32);
}

void ZHmac::SetOuterState(ZHmac* ctx, const uint8_t state[32]) {
    if (ctx == nullptr || state == nullptr) return;
    memcpy(ctx->outer, state, 32);
    memset(ctx->outer + 32, 0, 32);
}

namespace {

void OneShot(ZHashType type, const void* key, int32_t keyLength, const void* data, int32_t length,
             uint8_t* out, int32_t d) {
    if (out == nullptr) return;
    ZHmac ctx;
    ZHmac::Init(&ctx, type, key, keyLength);
    ZHmac::Update(&ctx, data, length);
    ZHmac::Final(&ctx, type, out, d);
    ZHmac::Wipe(&ctx);
}

} // namespace

void ZHmac::Md5(const void* key, int32_t keyLength, const void* data, int32_t length,
                uint8_t out[16]) {
    OneShot(ZHashType::Md5, key, keyLength, data, length, out, 16);
}

void ZHmac::Sha256(const void* key, int32_t keyLength, const void* data, int32_t length,
                   uint8_t out[32]) {
    OneShot(ZHashType::Sha256, key, keyLength, data, length, out, 32);
}

void ZHmac::Sha384(const void* key, int32_t keyLength, const void* data, int32_t length,
                   uint8_t out[48]) {
    if (out == nullptr) return;
    ZHmac512 ctx;
    ZHmac512::Init(&ctx, ZHashType::Sha384, key, keyLength);
    ZHmac512::Update(&ctx, data, length);
    ZHmac512::Final(&ctx, ZHashType::Sha384, out, 48);
    ZHmac512::Wipe(&ctx);
}
