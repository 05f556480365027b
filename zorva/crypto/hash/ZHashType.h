// Hash selection by a one-byte type code, for HMAC, PBKDF2 and HKDF.
//
// 64-byte-block types (Md5, Sha1, Sha256, Sha224) keep a 32-byte chaining
// state: the SHA states as big-endian bytes (state bytes are digest bytes),
// MD5 as host-order words. 128-byte-block types (Sha384 to Sha512_256) keep
// eight host-order 64-bit words that become digest bytes when written
// big-endian.
#pragma once

#include <cstdint>

enum class ZHashType : uint8_t {
    Md5 = 0,
    Sha1 = 1,
    Sha256 = 2,
    Sha384 = 3,
    Sha512 = 4,
    Sha512_224 = 5,
    Sha512_256 = 6,
    Sha224 = 7,
    None = 255, // an unset or failed key or context
};

// For the 64-byte-block types: zeroes `state`, then fills the digest length,
// the state word count (4, 5, 8, 8) and the initial state. False otherwise.
bool ZHashInitState(ZHashType type, int32_t* digestLength, int32_t* wordCount, uint8_t state[32]);
// For the 128-byte-block types: digest length and initial state.
bool ZHash512InitState(ZHashType type, int32_t* digestLength, uint64_t state[8]);

// Compresses `count` 64-byte blocks into a 64-byte-block type's state, as
// one run; nothing for another type.
void ZHashCompressBlocks(ZHashType type, const uint8_t* blocks, uint64_t count, uint8_t state[32]);
// Writes a final block's bit count into bytes 56 to 63: little-endian for
// MD5, big-endian for the SHA types.
void ZHashPutBitLength(ZHashType type, uint8_t block[64], uint64_t bitCount);

// One-shot hash writing the first outLength bytes (whole 32-bit words; at
// most the digest length) of the digest. False, with `out` zero-filled, for
// another type or bad arguments; nothing is written for a null `out`.
bool ZHashDigest(ZHashType type, const void* data, int32_t length, uint8_t* out, int32_t outLength);
// The same for the 128-byte-block types; SHA-512/224 writes 28 bytes.
bool ZHash512Digest(ZHashType type, const void* data, int32_t length, uint8_t* out,
                    int32_t outLength);

// Copies length / 4 words of a 32-bit state to `out`, in the order the state is held.
void ZHashStoreDigest(ZHashType type, const uint8_t* words, uint8_t* out, int32_t length);
// Writes length / 8 words big-endian, plus the upper four bytes of the next
// word when length mod 8 is 4 (the 28 bytes of SHA-512/224).
void ZHash512StoreDigest(const uint64_t words[8], uint8_t* out, int32_t length);

// SHA-512 compression of `count` 128-byte blocks; count 0 does nothing.
void ZHash512CompressBlocks(const uint8_t* blocks, uint64_t count, uint64_t state[8]);
