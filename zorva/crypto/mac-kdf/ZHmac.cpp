#include "ZHmac.h"

#include "ZHmac512.h"
#include "ZHmacCore.h"

using F = ZHmacBlocks64;

void ZHmac::Wipe(ZHmac* ctx) {
    ZHmacCore::WipeContext(ctx);
}

bool ZHmac::StartWithKey(ZHmac* ctx, const ZHmacKey* key) {
    return ZHmacCore::Start<F>(ctx, key);
}

void ZHmac::Init(ZHmac* ctx, ZHashType type, const void* key, int32_t keyLength) {
    ZHmacCore::Init<F, ZHmacKey>(ctx, type, key, keyLength);
}

void ZHmac::Update(ZHmac* ctx, const void* data, int32_t length) {
    ZHmacCore::Update<F>(ctx, data, length);
}

void ZHmac::Final(ZHmac* ctx, ZHashType type, uint8_t* out, int32_t d) {
    ZHmacCore::Final<F>(ctx, type, out, d);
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
    ZHmacCore::SetOuterState<F>(ctx, state);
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
