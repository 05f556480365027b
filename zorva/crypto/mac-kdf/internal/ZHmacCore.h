// The HMAC construction written once for both hash block sizes: the
// members of ZHmacKeyOf and ZHmacContext (ZHmac.h) bind these steps to the
// hashes of their block size.
//
// Failure is a zero-filled output, never a partial MAC; every temporary
// holding key or message material is wiped.
#pragma once

#include "ZBlockBuffer.h"
#include "ZHashType.h"
#include "ZHmac.h"
#include "ZSecureZero.h"
#include "ZShaBytes.h"

#include <cstdint>
#include <cstring>

// The hashes behind each block size of ZHmac.h.
template <class Blocks>
struct ZHmacHash;

// MD5, SHA-1, SHA-224, SHA-256.
template <>
struct ZHmacHash<ZHmacBlocks64> : ZHmacBlocks64 {
    // Also sets MacShort's limit: one marker byte before offset 56 leaves 55 message bytes.
    static constexpr int32_t kLengthAt = 56; // a 64-bit bit count ends the last block

    static bool InitState(ZHashType type, int32_t* digest, Word* state) {
        return ZHashInitState(type, digest, nullptr, state);
    }
    static void Compress(ZHashType type, const uint8_t* blocks, uint64_t count, Word* state) {
        ZHashCompressBlocks(type, blocks, count, state);
    }
    // Needs the type because MD5 stores the count little-endian and the SHA hashes big-endian.
    static void PutBitLength(ZHashType type, uint8_t* block, uint64_t bits) {
        ZHashPutBitLength(type, block, bits);
    }
    static void Digest(ZHashType type, const void* data, int32_t length, uint8_t* out, int32_t d) {
        ZHashDigest(type, data, length, out, d);
    }
    static void StoreDigest(ZHashType type, const Word* state, uint8_t* out, int32_t d) {
        ZHashStoreDigest(type, state, out, d);
    }
};

// SHA-384, SHA-512, SHA-512/224, SHA-512/256: one compression for all.
template <>
struct ZHmacHash<ZHmacBlocks128> : ZHmacBlocks128 {
    // 128 minus the 16-byte length field; MacShort's limit follows as 111 bytes.
    static constexpr int32_t kLengthAt = 112; // a 128-bit count, upper half always zero here

    static bool InitState(ZHashType type, int32_t* digest, Word* state) {
        return ZHash512InitState(type, digest, state);
    }
    static void Compress(ZHashType, const uint8_t* blocks, uint64_t count, Word* state) {
        ZHash512CompressBlocks(blocks, count, state);
    }
    static void PutBitLength(ZHashType, uint8_t* block, uint64_t bits) {
        memset(block + 112, 0, 8);
        ZStoreBe64(block + 120, bits);
    }
    static void Digest(ZHashType type, const void* data, int32_t length, uint8_t* out, int32_t d) {
        ZHash512Digest(type, data, length, out, d);
    }
    static void StoreDigest(ZHashType, const Word* state, uint8_t* out, int32_t d) {
        ZHash512StoreDigest(state, out, d);
    }
};

namespace ZHmacCore {

// The type is written after the zeroing, which would otherwise overwrite it. MacShort and Start
// refuse a key by testing for None.
template <class F, class Key>
void WipeKey(Key* key) {
    if (key == nullptr) return;
    ZSecureZero(key, sizeof *key);
    key->type = ZHashType::None;
}

// Runs the two key-dependent compressions ahead of time, so each later MAC starts from stored
// states instead of hashing the pad blocks again.
template <class F, class Key>
bool SetKey(Key* key, ZHashType type, const void* keyBytes, int32_t keyLength) {
    if (key == nullptr) return false;
    int32_t digest = 0;
    typename F::Word initial[F::kStateWords];
    if (!F::InitState(type, &digest, initial) || keyLength < 0 ||
        (keyBytes == nullptr && keyLength > 0)) {
        WipeKey<F>(key);
        return false;
    }
    // Starts as zeros so that short keys come out padded. With a 64-byte block, a 20-byte key is
    // followed by 44 zeros, a 64-byte key fills the block, and a 65-byte key under SHA-256 is
    // replaced by its 32-byte digest.
    uint8_t block[F::kBlock] = {};
    if (keyLength > F::kBlock)
        F::Digest(type, keyBytes, keyLength, block, digest);
    else if (keyLength > 0)
        memcpy(block, keyBytes, static_cast<size_t>(keyLength));
    uint8_t pad[F::kBlock];
    // Both halves start from the hash's own initial state; they differ only in the pad constant
    // XORed into the key block.
    memcpy(key->inner, initial, sizeof key->inner);
    memcpy(key->outer, initial, sizeof key->outer);
    for (int i = 0; i < F::kBlock; ++i)
        pad[i] = block[i] ^ 0x36;
    F::Compress(type, pad, 1, key->inner);
    for (int i = 0; i < F::kBlock; ++i)
        pad[i] = block[i] ^ 0x5c;
    F::Compress(type, pad, 1, key->outer);
    // Marks the key as usable, so it comes after both states are complete.
    key->type = type;
    key->digestLength = static_cast<uint8_t>(digest);
    ZSecureZero(block, sizeof block);
    ZSecureZero(pad, sizeof pad);
    return true;
}

// Outer hash of a digest already in the first d bytes of a zeroed block:
// finishes the block, compresses it into the outer state and writes the MAC.
template <class F>
void FinishOuter(ZHashType type, const typename F::Word* outer, uint8_t* block, int32_t d,
                 uint8_t* out) {
    typename F::Word state[F::kStateWords];
    block[d] = 0x80;
    // Counts the opad block as well as the digest: for SHA-256, (64 + 32) * 8 = 768 bits.
    F::PutBitLength(type, block, (static_cast<uint64_t>(F::kBlock) + static_cast<uint64_t>(d)) * 8);
    // Copies the state because outer may belong to a prepared key that serves more messages.
    memcpy(state, outer, sizeof state);
    F::Compress(type, block, 1, state);
    F::StoreDigest(type, state, out, d);
    ZSecureZero(state, sizeof state);
}

// Handles a message whose padding fits in the same block, so one inner and one outer compression
// are enough. The data is copied into a local block before out is written, so both may be the same
// buffer, as the PBKDF2 loop requires.
template <class F, class Key>
void MacShort(const Key* key, const void* data, int32_t length, uint8_t* out) {
    if (out == nullptr || key == nullptr || key->type == ZHashType::None) return;
    int32_t d = key->digestLength;
    if (length > F::kLengthAt - 1 || length < 0 || (data == nullptr && length > 0)) {
        if (d > 0) ZSecureZero(out, static_cast<uint64_t>(d));
        return;
    }
    // Half a block is the largest digest here, 32 or 64 bytes, which leaves room for the marker
    // before the length field at 56 or 112.
    if (d == 0 || d > F::kBlock / 2) return;
    uint8_t block[F::kBlock] = {};
    typename F::Word state[F::kStateWords];
    if (length > 0) memcpy(block, data, static_cast<size_t>(length));
    block[length] = 0x80;
    // For a 55-byte message and a 64-byte block this is (64 + 55) * 8 = 952 bits.
    F::PutBitLength(key->type, block,
                    (static_cast<uint64_t>(F::kBlock) + static_cast<uint64_t>(length)) * 8);
    memcpy(state, key->inner, sizeof state);
    F::Compress(key->type, block, 1, state);

    // Removes the message, marker and length, since FinishOuter writes only its own marker and
    // length and expects zeros between them.
    memset(block, 0, sizeof block);
    F::StoreDigest(key->type, state, block, d);
    FinishOuter<F>(key->type, key->outer, block, d, out);
    ZSecureZero(block, sizeof block);
    ZSecureZero(state, sizeof state);
}

template <class Ctx>
void WipeContext(Ctx* ctx) {
    if (ctx == nullptr) return;
    ZSecureZero(ctx, sizeof *ctx);
    // All-zero would read as a valid MD5 context.
    ctx->type = ZHashType::None;
}

// Only reads the key, so one prepared key can start many contexts, and the caller may wipe it
// afterwards because the states are copied.
template <class F, class Ctx, class Key>
bool Start(Ctx* ctx, const Key* key) {
    if (ctx == nullptr) return false;
    if (key == nullptr || key->type == ZHashType::None) {
        WipeContext(ctx);
        return false;
    }
    // Must precede the copies. It sets fill to 0 and clears the upper half of ctx->outer, which
    // the smaller key->outer does not cover.
    memset(ctx, 0, sizeof *ctx);
    memcpy(ctx->outer, key->outer, sizeof key->outer);
    memcpy(ctx->inner, key->inner, sizeof key->inner);
    ctx->bitCount = uint64_t(F::kBlock) * 8; // the ipad block
    ctx->type = key->type;
    return true;
}

// Goes through a temporary prepared key that is wiped on both paths; success or failure shows only
// in the context's type.
template <class F, class Key, class Ctx>
void Init(Ctx* ctx, ZHashType type, const void* key, int32_t keyLength) {
    if (ctx == nullptr) return;
    Key prepared;
    if (SetKey<F>(&prepared, type, key, keyLength))
        Start<F>(ctx, &prepared);
    else
        WipeContext(ctx);
    WipeKey<F>(&prepared);
}

template <class F, class Ctx>
void Update(Ctx* ctx, const void* data, int32_t length) {
    if (ctx == nullptr || ctx->type == ZHashType::None || length == 0) return;
    // A zero length has returned above, even with null data. Once the type is None, further
    // updates are ignored and Final zero-fills, so callers can check the result once at the end.
    if (length < 0 || data == nullptr) {
        ctx->type = ZHashType::None;
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t n = static_cast<size_t>(length);
    // Counts the bytes when they arrive, buffered or not, so Final can use the total as it stands.
    ctx->bitCount += static_cast<uint64_t>(n) * 8;
    ZBufferBlocks<F::kBlock>(ctx->buffer, &ctx->fill, p, n, [ctx](const uint8_t* b, size_t count) {
        F::Compress(ctx->type, b, count, ctx->inner);
    });
}

// Finishes the inner hash, feeds its digest to the outer hash and wipes the context, so a further
// MAC needs a new Init or Start.
template <class F, class Ctx>
void Final(Ctx* ctx, ZHashType type, uint8_t* out, int32_t d) {
    if (out == nullptr || d < 1) return;
    if (ctx == nullptr) {
        ZSecureZero(out, static_cast<uint64_t>(d));
        return;
    }
    typename F::Word initial[F::kStateWords];
    int32_t digest = 0;
    // The call is made for the digest length; the initial state it also produces is not used.
    bool known = F::InitState(type, &digest, initial);
    if (type != ctx->type || type == ZHashType::None || !known || d != digest) {
        ZSecureZero(out, static_cast<uint64_t>(d));
        WipeContext(ctx);
        return;
    }
    // Inner hash: pad and length after the buffered tail.
    if (ctx->fill < 0 || ctx->fill > F::kBlock - 1) ctx->fill = 0;
    uint8_t* b = ctx->buffer;
    // fill is at most kBlock - 1 here, so there is always room for the marker.
    b[ctx->fill++] = 0x80;
    // With a 64-byte block, a 55-byte tail plus marker ends at 56 and fits. A 56-byte tail ends at
    // 57, so the block is zero-padded and compressed, and the length goes into a further block of
    // zeros.
    if (ctx->fill > F::kLengthAt) {
        memset(b + ctx->fill, 0, static_cast<size_t>(F::kBlock - ctx->fill));
        F::Compress(type, b, 1, ctx->inner);
        ctx->fill = 0;
    }
    memset(b + ctx->fill, 0, static_cast<size_t>(F::kLengthAt - ctx->fill));
    // The count covers the ipad block and the message but not the padding: 3 bytes under SHA-256
    // give 512 + 24 = 536 bits.
    F::PutBitLength(type, b, ctx->bitCount);
    F::Compress(type, b, 1, ctx->inner);

    // Outer hash of the inner digest.
    uint8_t block[F::kBlock] = {};
    // The digest goes to the start of a zeroed block, as FinishOuter requires.
    F::StoreDigest(type, ctx->inner, block, d);
    FinishOuter<F>(type, ctx->outer, block, d, out);
    ZSecureZero(block, sizeof block);
    WipeContext(ctx);
}

template <class F, class Ctx>
void SetOuterState(Ctx* ctx, const typename F::Word* state) {
    if (ctx == nullptr || state == nullptr) return;
    // Half a block equals the state size in both families: 32 one-byte words or 8 eight-byte
    // words.
    constexpr size_t kStateBytes = F::kBlock / 2;
    memcpy(ctx->outer, state, kStateBytes);
    // The cast makes the offset count bytes, as Word may be eight bytes wide; the second half of
    // outer is kept zero.
    memset(reinterpret_cast<uint8_t*>(ctx->outer) + kStateBytes, 0, kStateBytes);
}

} // namespace ZHmacCore
