// HMAC over the 64-byte-block hashes (MD5, SHA-1, SHA-224, SHA-256): prepared
// keys, a streaming context, a two-compression path for short messages and
// one-shots. The SHA-384/512 family lives in ZHmac512.h.
//
// Failure is a zero-filled output, never a partial MAC. Keys and contexts are
// plain records owned by the caller; they hold no heap memory.
#pragma once

#include "ZHashType.h"

#include <cstdint>

// A prepared key: the chaining states after the ipad and opad blocks, so one
// key serves many messages. Unset (type None) until Set succeeds.
struct ZHmacKey {
    uint8_t inner[32];
    uint8_t outer[32];
    ZHashType type;
    uint8_t digestLength; // 16, 20, 28 or 32

    // Prepares a key for Md5, Sha1, Sha256 or Sha224; a key longer than 64
    // bytes is hashed first. False, with the record zeroed and typed None,
    // for another type, a negative length or a null key with a positive
    // length (a null key of length 0 is the empty key); nothing is written
    // for a null record.
    static bool Set(ZHmacKey* key, ZHashType type, const void* keyBytes, int32_t keyLength);
    static void Wipe(ZHmacKey* key);
    // HMAC of at most 55 bytes in two compressions, writing digestLength
    // bytes. Longer, negative or null input zero-fills the output; an unset
    // key writes nothing.
    static void MacShort(const ZHmacKey* key, const void* data, int32_t length, uint8_t* out);
};

// A running HMAC. Valid from Init or StartWithKey until Final, which always
// leaves it wiped; an invalid argument to Update makes Final zero-fill.
struct ZHmac {
    uint8_t outer[64]; // the key's outer state, then 32 zero bytes
    uint8_t inner[32]; // running inner chaining state
    uint8_t buffer[64];
    int32_t fill;      // bytes in the buffer, 0 to 63
    uint64_t bitCount; // inner message bits, counting the ipad block
    ZHashType type;    // None marks an invalid context

    // Prepares the key and starts; a key that cannot be prepared leaves the
    // context typed None. A null context is ignored.
    static void Init(ZHmac* ctx, ZHashType type, const void* key, int32_t keyLength);
    // False, with the context typed None, for a null or unset key; false
    // without writing for a null context.
    static bool StartWithKey(ZHmac* ctx, const ZHmacKey* key);
    // A negative length, or null data with a positive length, invalidates the context.
    static void Update(ZHmac* ctx, const void* data, int32_t length);
    // Writes the MAC and wipes the context. A type other than the context's,
    // or a length other than the type's digest length, zero-fills `out`.
    static void Final(ZHmac* ctx, ZHashType type, uint8_t* out, int32_t digestLength);
    static void FinalSha1(ZHmac* ctx, uint8_t out[20]);
    static void FinalSha224(ZHmac* ctx, uint8_t out[28]);
    static void FinalSha256(ZHmac* ctx, uint8_t out[32]);
    // Zeroes the record; it reads as invalid (type None) afterwards.
    static void Wipe(ZHmac* ctx);
    // Replaces the outer state (32 bytes in the type's state form).
    static void SetOuterState(ZHmac* ctx, const uint8_t state[32]);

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
