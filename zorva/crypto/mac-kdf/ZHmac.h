// HMAC over the 64-byte-block hashes (MD5, SHA-1, SHA-224, SHA-256: ZHmacKey
// and ZHmac) and the 128-byte-block ones (SHA-384, SHA-512, SHA-512/224,
// SHA-512/256: ZHmac512Key and ZHmac512): prepared keys, a streaming
// context, a two-compression path for short messages and one-shots. The
// chaining states are 32 bytes (the SHA states as big-endian bytes, MD5 as
// host-order words) or eight host-order 64-bit words.
//
// Failure is a zero-filled output, never a partial MAC. Keys and contexts are
// plain records owned by the caller; they hold no heap memory.
#pragma once

#include "ZHashType.h"

#include <cstdint>

struct ZHmacBlocks64 {
    using Word = uint8_t;
    static constexpr int32_t kBlock = 64;
    static constexpr int32_t kStateWords = 32;
};

struct ZHmacBlocks128 {
    using Word = uint64_t;
    static constexpr int32_t kBlock = 128;
    static constexpr int32_t kStateWords = 8;
};

// A prepared key: the chaining states after the ipad and opad blocks, so one
// key serves many messages. Unset (type None) until Set succeeds.
template <class Blocks>
struct ZHmacKeyOf {
    using Word = typename Blocks::Word;
    Word inner[Blocks::kStateWords];
    Word outer[Blocks::kStateWords];
    ZHashType type;
    uint8_t digestLength; // the hash's digest length in bytes

    // Prepares a key for a hash of this block size; a key longer than one
    // block is hashed first. False, with the record zeroed and typed None,
    // for another type, a negative length or a null key with a positive
    // length (a null key of length 0 is the empty key); nothing is written
    // for a null record.
    static bool Set(ZHmacKeyOf* key, ZHashType type, const void* keyBytes, int32_t keyLength);
    static void Wipe(ZHmacKeyOf* key);
    // HMAC of at most kBlock - 9 bytes (55 or 111) in two compressions,
    // writing digestLength bytes. Longer, negative or null input zero-fills
    // the output; an unset key writes nothing.
    static void MacShort(const ZHmacKeyOf* key, const void* data, int32_t length, uint8_t* out);
};

// A running HMAC. Valid from Init or StartWithKey until Final, which always
// leaves it wiped; an invalid argument to Update makes Final zero-fill.
template <class Blocks>
struct ZHmacContext {
    using Word = typename Blocks::Word;
    Word outer[2 * Blocks::kStateWords]; // the key's outer state, then zeros
    Word inner[Blocks::kStateWords];     // running inner chaining state
    uint8_t buffer[Blocks::kBlock];
    int32_t fill;      // bytes in the buffer, 0 to kBlock - 1
    uint64_t bitCount; // inner message bits, counting the ipad block
    ZHashType type;    // None marks an invalid context

    // Prepares the key and starts; a key that cannot be prepared leaves the
    // context typed None. A null context is ignored.
    static void Init(ZHmacContext* ctx, ZHashType type, const void* key, int32_t keyLength);
    // False, with the context typed None, for a null or unset key; false
    // without writing for a null context.
    static bool StartWithKey(ZHmacContext* ctx, const ZHmacKeyOf<Blocks>* key);
    // A negative length, or null data with a positive length, invalidates the context.
    static void Update(ZHmacContext* ctx, const void* data, int32_t length);
    // Writes the MAC and wipes the context. A type other than the context's,
    // or a length other than the type's digest length, zero-fills `out`.
    static void Final(ZHmacContext* ctx, ZHashType type, uint8_t* out, int32_t digestLength);
    // Zeroes the record; it reads as invalid (type None) afterwards.
    static void Wipe(ZHmacContext* ctx);
    // Replaces the outer state (kStateWords words in the type's state form).
    static void SetOuterState(ZHmacContext* ctx, const Word* state);
};

using ZHmacKey = ZHmacKeyOf<ZHmacBlocks64>;
using ZHmac512Key = ZHmacKeyOf<ZHmacBlocks128>;

struct ZHmac : ZHmacContext<ZHmacBlocks64> {
    static void FinalSha1(ZHmac* ctx, uint8_t out[20]);
    static void FinalSha224(ZHmac* ctx, uint8_t out[28]);
    static void FinalSha256(ZHmac* ctx, uint8_t out[32]);

    // One-shots. A null output does nothing; a negative length or a null
    // pointer with a positive length zero-fills it.
    static void Md5(const void* key, int32_t keyLength, const void* data, int32_t length,
                    uint8_t out[16]);
    static void Sha256(const void* key, int32_t keyLength, const void* data, int32_t length,
                       uint8_t out[32]);
    // SHA-384 through ZHmac512.
    static void Sha384(const void* key, int32_t keyLength, const void* data, int32_t length,
                       uint8_t out[48]);
};

struct ZHmac512 : ZHmacContext<ZHmacBlocks128> {
    static void FinalSha384(ZHmac512* ctx, uint8_t out[48]);
    static void FinalSha512(ZHmac512* ctx, uint8_t out[64]);
    // Copies the outer state (8 words) out.
    static void LoadOuterState(const ZHmac512* ctx, uint64_t state[8]);
};
