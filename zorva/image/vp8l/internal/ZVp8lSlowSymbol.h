// Bit-by-bit decoding of a symbol whose code is longer than the first-level
// table, for either reader (ReadBits and an error flag).
#pragma once

#include "ZVp8lPrefixCode.h"

#include <cstdint>

template <class Reader>
int32_t ZVp8lReadSymbolSlow(const ZVp8lPrefixCode* code, Reader* reader) {
    int32_t value = 0, first = 0, offset = 0;
    for (int32_t len = 1; len <= kZVp8lMaxCodeLength; len++) {
        value = value << 1 | int32_t(reader->ReadBits(1));
        if (reader->error) return -1;
        if (value - first < code->counts[len]) return code->symbols[offset + value - first];
        offset += code->counts[len];
        first = (first + code->counts[len]) << 1;
    }
    return -1;
}
