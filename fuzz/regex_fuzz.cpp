// Compiles the first part of the input as a pattern (flags from its first
// byte) and searches the rest with it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ZRegex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int32_t flags = data[0] & 7;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t split = rest.find('\0');
    std::string pattern = rest.substr(0, split);
    std::string text = split == std::string::npos ? "" : rest.substr(split + 1);
    ZRegex re;
    if (!re.Compile(pattern.c_str(), flags)) return 0;
    int32_t out[ZRegex::kOutSize];
    int32_t start =
        static_cast<int32_t>(data[0] >> 3) % (static_cast<int32_t>(std::strlen(text.c_str())) + 2);
    // The length-taking search over an unterminated copy must read no
    // further than the length.
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    re.Search(exact.get(), static_cast<int32_t>(text.size()), start, out);
    if (re.Search(text.c_str(), start, out)) {
        for (int32_t g = 0; g < out[0]; g++) {
            int32_t s = out[1 + g], e = out[1 + ZRegex::kMaxGroups + 1 + g];
            if ((s < 0) != (e < 0) || (s >= 0 && (s > e || size_t(e) > text.size())))
                __builtin_trap();
        }
    }
    return 0;
}
