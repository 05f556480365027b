#include "ZHmac512.h"
#include "ZHmacCore.h"

#include <cstring>

using F = ZHmacBlocks128;

bool ZHmac512Key::Set(ZHmac512Key* key, ZHashType type, const void* keyBytes, int32_t keyLength) {
    return ZHmacCore::SetKey<F>(key, type, keyBytes, keyLength);
}

void ZHmac512Key::Wipe(ZHmac512Key* key) {
    ZHmacCore::WipeKey<F>(key);
}

void ZHmac512Key::MacShort(const ZHmac512Key* key, const void* data, int32_t length, uint8_t* out) {
    ZHmacCore::MacShort<F>(key, data, length, out);
}

void ZHmac512::Wipe(ZHmac512* ctx) {
    ZHmacCore::WipeContext(ctx);
}

bool ZHmac512::StartWithKey(ZHmac512* ctx, const ZHmac512Key* key) {
    return ZHmacCore::Start<F>(ctx, key);
}

void ZHmac512::Init(ZHmac512* ctx, ZHashType type, const void* key, int32_t keyLength) {
    ZHmacCore::Init<F, ZHmac512Key>(ctx, type, key, keyLength);
}

void ZHmac512::Update(ZHmac512* ctx, const void* data, int32_t length) {
    ZHmacCore::Update<F>(ctx, data, length);
}

void ZHmac512::Final(ZHmac512* ctx, ZHashType type, uint8_t* out, int32_t d) {
    ZHmacCore::Final<F>(ctx, type, out, d);
}

void ZHmac512::FinalSha384(ZHmac512* ctx, uint8_t out[48]) {
    Final(ctx, ZHashType::Sha384, out, 48);
}

void ZHmac512::FinalSha512(ZHmac512* ctx, uint8_t out[64]) {
    Final(ctx, ZHashType::Sha512, out, 64);
}

void ZHmac512::SetOuterState(ZHmac512* ctx, const uint64_t state[8]) {
    ZHmacCore::SetOuterState<F>(ctx, state);
}

void ZHmac512::LoadOuterState(const ZHmac512* ctx, uint64_t state[8]) {
    if (ctx != nullptr && state != nullptr) memcpy(state, ctx->outer, 64);
}
