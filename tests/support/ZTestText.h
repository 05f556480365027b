// Product strings and byte buffers as standard strings, for comparing them
// with expected text, and the parts of a reference script's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZBytes.h"
#include "ZString.h"

namespace ztest {

inline std::string Str(const ZString& s) {
    return std::string(s.CStr(), size_t(s.Length()));
}

inline std::string Str(const ZBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Size()));
}

// The parts of `all`, each written as a 4-byte big-endian length and then
// its bytes (what python's struct.pack(">I", len(part)) + part writes). A
// part cut short is returned as far as it goes.
inline std::vector<std::string> SizedParts(const std::string& all) {
    std::vector<std::string> parts;
    for (size_t at = 0; at + 4 <= all.size();) {
        size_t n = size_t(uint8_t(all[at])) << 24 | size_t(uint8_t(all[at + 1])) << 16 |
                   size_t(uint8_t(all[at + 2])) << 8 | uint8_t(all[at + 3]);
        parts.push_back(all.substr(at + 4, n));
        at += 4 + n;
    }
    return parts;
}

} // namespace ztest
