// HMAC over the 128-byte-block hashes (SHA-384, SHA-512, SHA-512/224,
// SHA-512/256): the twin of ZHmac.h with host-order 64-bit chaining words.
// Failure is a zero-filled output, never a partial MAC.
#pragma once

#include "ZHashType.h"

#include <cstdint>

struct ZHmac512Key {
    uint64_t inner[8];
    uint64_t outer[8];
    ZHashType type;
    uint8_t digestLength; // 48, 64, 28 or 32

    // Prepares a key for Sha384, Sha512, Sha512_224 or Sha512_256; a key
    // longer than 128 bytes is hashed first. Failure rules as ZHmacKey::Set.
    static bool Set(ZHmac512Key* key, ZHashType type, const void* keyBytes, int32_t keyLength);
    static void Wipe(ZHmac512Key* key);
    // HMAC of at most 111 bytes in two compressions; rules as ZHmacKey::MacShort.
    static void MacShort(const ZHmac512Key* key, const void* data, int32_t length, uint8_t* out);
};

struct ZHmac512 {
    uint64_t outer[16]; // the key's outer state, then 64 zero bytes
    uint64_t inner[8];
    uint8_t buffer[128];
    int32_t fill;      // 0 to 127
    uint64_t bitCount; // inner message bits, counting the ipad block
    ZHashType type;    // None marks an invalid context

    static void Init(ZHmac512* ctx, ZHashType type, const void* key, int32_t keyLength);
    static bool StartWithKey(ZHmac512* ctx, const ZHmac512Key* key);
    static void Update(ZHmac512* ctx, const void* data, int32_t length);
    static void Final(ZHmac512* ctx, ZHashType type, uint8_t* out, int32_t digestLength);
    static void FinalSha384(ZHmac512* ctx, uint8_t out[48]);
    static void FinalSha512(ZHmac512* ctx, uint8_t out[64]);
    static void Wipe(ZHmac512* ctx);
    static void SetOuterState(ZHmac512* ctx, const uint64_t state[8]);
    static void LoadOuterState(const ZHmac512* ctx, uint64_t state[8]);
};
