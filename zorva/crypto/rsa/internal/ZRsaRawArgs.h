// Argument rules and scratch handling shared by the two raw RSA operations.
#pragma once

#include "ZRsaMont.h"

#include <cstdint>

namespace ZRsa {

// The common refusals of PrivateOp and PublicOp.
bool RawArgsValid(const uint8_t* base, int32_t baseLength, const uint8_t* exponent,
                  int32_t exponentLength, const uint8_t* modulus, int32_t modulusLength,
                  const uint8_t* out);

// Skips leading zero bytes; returns the number left (0 for all zeros).
int32_t SkipZeros(const uint8_t** bytes, int32_t length);

// Scratch limbs: the caller's stack array when it is big enough, else heap.
// Release wipes whichever was used and frees the heap one.
struct RawScratch {
    uint64_t* limbs = nullptr;
    uint64_t size = 0;
    bool heap = false;
};
bool AcquireScratch(RawScratch* s, uint64_t* stack, uint64_t stackLimbs, uint64_t limbs);
void ReleaseScratch(RawScratch* s);

// Writes the value `small` (0 or 1) as modulus-length bytes.
void WriteSmall(uint8_t* out, int32_t length, uint8_t small);

} // namespace ZRsa
