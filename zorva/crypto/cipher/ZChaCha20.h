// The ChaCha20 stream cipher (RFC 8439): 256-bit key, 96-bit nonce, 32-bit
// block counter, 64-byte keystream blocks.
//
// Xor picks its path per call by length and processor: one block at a time
// below 256 bytes, four blocks per step with SSSE3, eight with AVX2 from 512
// bytes on. Every path gives the same bytes. Only additions, XORs and
// rotations: constant time by construction.
#pragma once

#include <cstdint>

namespace ZChaCha20 {

// XORs the keystream from block `counter` on into `out`. False for a null
// key or nonce, length < 0, a null `in` or `out` with length > 0, or `out`
// overlapping `in` other than exactly in place (nothing written then). When
// the last block would need counter 2^32 or more, `out` is zeroed and the
// result is false. Length 0 is true at once.
bool Xor(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, const uint8_t* in,
         int32_t length, uint8_t* out);

// One keystream block. Nothing when `out` is null; 64 zero bytes for a null
// key or nonce.
void Block(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, uint8_t out[64]);

// The sixteen state words: constants, key, counter, nonce.
void InitState(uint32_t state[16], const uint8_t key[32], const uint8_t nonce[12],
               uint32_t counter);
// 20 rounds plus the input words; the working copy is wiped.
void Rounds(const uint32_t state[16], uint32_t out[16]);

// The paths behind Xor. XorPortable checks nothing; the vector paths repeat
// Xor's checks and so are safe to call directly.
void XorPortable(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter,
                 const uint8_t* in, int32_t length, uint8_t* out);
void XorSsse3(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, const uint8_t* in,
              int32_t length, uint8_t* out);
void XorAvx2(const uint8_t key[32], const uint8_t nonce[12], uint32_t counter, const uint8_t* in,
             int32_t length, uint8_t* out);
// Four (eight) blocks with counters counter.. XORed from `in` into `out`.
void Blocks4Ssse3(const uint32_t state[16], uint32_t counter, const uint8_t* in, uint8_t* out);
void Blocks8Avx2(const uint32_t state[16], uint32_t counter, const uint8_t* in, uint8_t* out);

} // namespace ZChaCha20
