// Pieces the RSA signature schemes share: key access after the key rules,
// byte buffers that live on the stack when small, and the private-key step
// that turns an encoded message into a signature.
#pragma once

#include "ZRsaKey.h"

#include <cstdint>

namespace ZRsa {

// n's length word (0 when empty): the output size a failed signing zeroes.
int32_t OutputLength(const ZRsaKey* key);

// Significant bytes of n and of the key's exponent. False when a key rule
// fails (the private or the public rules, as asked).
bool PrivateKeyBytes(const ZRsaKey* key, const uint8_t** n, int32_t* k, const uint8_t** d,
                     int32_t* dLength);
bool PublicKeyBytes(const ZRsaKey* key, const uint8_t** n, int32_t* k, const uint8_t** e,
                    int32_t* eLength);

// A byte buffer: the caller's stack array when it is big enough, else heap.
// Release wipes it and frees a heap one.
struct ByteBuffer {
    uint8_t* data = nullptr;
    int64_t size = 0;
    bool heap = false;
};
bool AcquireBytes(ByteBuffer* b, uint8_t* stack, int64_t stackSize, int64_t size);
void ReleaseBytes(ByteBuffer* b);

// out = EM^d mod n for the k-byte EM, which must be below n. The exponent is
// processed over max(k, dLength) bytes (d right-aligned). False on failure,
// with out zeroed.
bool SignEncoded(const uint8_t* em, const uint8_t* n, int32_t k, const uint8_t* d, int32_t dLength,
                 uint8_t* out);

} // namespace ZRsa
