/*
 * Binds the streaming HMAC context to the shared steps in ZHmacCore and builds the fixed-hash
 * finals and the one-shots on top. ZHmacHash<Blocks> selects the hash functions, so the same
 * forwarding serves both block sizes. A message goes through Init or StartWithKey, any number of
 * Update calls and then Final, which wipes the context once it has written the output.
 */
#include "ZHmac.h"
#include "ZHmacCore.h"

#include <cstring>

template <class Blocks>
void ZHmacContext<Blocks>::Wipe(ZHmacContext* ctx) {
    ZHmacCore::WipeContext(ctx);
}

template <class Blocks>
bool ZHmacContext<Blocks>::StartWithKey(ZHmacContext* ctx, const ZHmacKeyOf<Blocks>* key) {
    return ZHmacCore::Start<ZHmacHash<Blocks>>(ctx, key);
}

template <class Blocks>
void ZHmacContext<Blocks>::Init(ZHmacContext* ctx, ZHashType type, const void* key,
                                int32_t keyLength) {
    ZHmacCore::Init<ZHmacHash<Blocks>, ZHmacKeyOf<Blocks>>(ctx, type, key, keyLength);
}

template <class Blocks>
void ZHmacContext<Blocks>::Update(ZHmacContext* ctx, const void* data, int32_t length) {
    ZHmacCore::Update<ZHmacHash<Blocks>>(ctx, data, length);
}

template <class Blocks>
void ZHmacContext<Blocks>::Final(ZHmacContext* ctx, ZHashType type, uint8_t* out, int32_t d) {
    ZHmacCore::Final<ZHmacHash<Blocks>>(ctx, type, out, d);
}

template <class Blocks>
void ZHmacContext<Blocks>::SetOuterState(ZHmacContext* ctx, const Word* state) {
    ZHmacCore::SetOuterState<ZHmacHash<Blocks>>(ctx, state);
}

// The template bodies are in this source file, so other translation units link against these
// instantiations.
template struct ZHmacContext<ZHmacBlocks64>;
template struct ZHmacContext<ZHmacBlocks128>;

void ZHmac::FinalSha1(ZHmac* ctx, uint8_t out[20]) {
    Final(ctx, ZHashType::Sha1, out, 20);
}
// The context must have been started with the same type: FinalSha224 on a Sha256 context yields 28
// zero bytes, not a truncated MAC.
void ZHmac::FinalSha224(ZHmac* ctx, uint8_t out[28]) {
    Final(ctx, ZHashType::Sha224, out, 28);
}
void ZHmac::FinalSha256(ZHmac* ctx, uint8_t out[32]) {
    Final(ctx, ZHashType::Sha256, out, 32);
}
void ZHmac512::FinalSha384(ZHmac512* ctx, uint8_t out[48]) {
    Final(ctx, ZHashType::Sha384, out, 48);
}
void ZHmac512::FinalSha512(ZHmac512* ctx, uint8_t out[64]) {
    Final(ctx, ZHashType::Sha512, out, 64);
}

// Copies the first 8 of the 16 words; the upper half is zero padding.
void ZHmac512::LoadOuterState(const ZHmac512* ctx, uint64_t state[8]) {
    if (ctx != nullptr && state != nullptr) memcpy(state, ctx->outer, 64);
}

namespace {

// Needs no error checks of its own: a failed Init leaves the type None, Update then ignores the
// data, and Final sees the type mismatch and zero-fills d bytes.
template <class Ctx>
void OneShot(ZHashType type, const void* key, int32_t keyLength, const void* data, int32_t length,
             uint8_t* out, int32_t d) {
    if (out == nullptr) return;
    Ctx ctx;
    Ctx::Init(&ctx, type, key, keyLength);
    Ctx::Update(&ctx, data, length);
    Ctx::Final(&ctx, type, out, d);
    Ctx::Wipe(&ctx);
}

} // namespace

void ZHmac::Md5(const void* key, int32_t keyLength, const void* data, int32_t length,
                uint8_t out[16]) {
    OneShot<ZHmac>(ZHashType::Md5, key, keyLength, data, length, out, 16);
}

void ZHmac::Sha256(const void* key, int32_t keyLength, const void* data, int32_t length,
                   uint8_t out[32]) {
    OneShot<ZHmac>(ZHashType::Sha256, key, keyLength, data, length, out, 32);
}

void ZHmac::Sha384(const void* key, int32_t keyLength, const void* data, int32_t length,
                   uint8_t out[48]) {
    OneShot<ZHmac512>(ZHashType::Sha384, key, keyLength, data, length, out, 48);
}
