// Pieces of the oracles that re-read the sanitiser's output in the fuzz
// targets: failing loudly, ASCII lower case, and attribute values decoded
// with the only six escapes the sanitiser writes.
#pragma once

#include <cstring>
#include <string>

namespace zfuzz {

[[noreturn]] inline void Fail() {
    __builtin_trap();
}

inline std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return s;
}

// Decodes an attribute value whose only references must be our six escapes.
inline std::string DecodeValue(const std::string& raw) {
    static const char* const kRefs[][2] = {{"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                                           {"&quot;", "\""}, {"&#39;", "'"}, {"&#10;", "\n"}};
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '<' || c == '>' || (c < 0x20 && c != '\t')) Fail();
        if (c != '&') {
            out += raw[i++];
            continue;
        }
        bool known = false;
        for (const auto& ref : kRefs) {
            if (raw.compare(i, strlen(ref[0]), ref[0]) == 0) {
                out += ref[1];
                i += strlen(ref[0]);
                known = true;
                break;
            }
        }
        if (!known) Fail();
    }
    return out;
}

} // namespace zfuzz
