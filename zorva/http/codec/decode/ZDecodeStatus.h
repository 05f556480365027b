// Why a one-shot decoder stopped. The decoders' plain entry points give only
// the bytes (empty on any failure); their status entry points add this, so a
// stream that decodes to nothing is told apart from a failure.
#pragma once

#include <cstdint>

enum class ZDecodeStatus : int32_t {
    Done = 0,        // the whole stream decoded and checked
    Malformed = 1,   // bad or truncated input, or bad arguments
    TooLarge = 2,    // the output would pass the caller's maximum
    OutOfMemory = 3, // an allocation failed
};

// "done", "malformed", "too large", "out of memory".
const char* ZDecodeStatusName(ZDecodeStatus status);
