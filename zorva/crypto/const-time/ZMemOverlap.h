// Overlap tests that cryptographic operations apply to their buffers before
// writing output over input.
#pragma once

#include <cstdint>

// True when the two byte ranges share at least one byte; false when a pointer
// is null or a length is 0 or less. Ranges that only touch do not overlap.
bool ZMemOverlaps(const void* a, int64_t aLength, const void* b, int64_t bLength);

// True when two ranges of the same length overlap without starting at the
// same address. In-place use (same start), null pointers and length <= 0 give false.
bool ZMemOverlapsElsewhere(const void* a, const void* b, int64_t length);
