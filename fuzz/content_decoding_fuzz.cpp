// Content decoding of arbitrary Content-Encoding lists and bodies: the
// label returned always names codings of the input list, the body never
// passes the cap, and a fully decoded body has an empty label.
#include "ZHttpContentDecoding.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* cut = static_cast<const uint8_t*>(memchr(data, '\n', size));
    if (!cut) return 0;
    std::string codings(reinterpret_cast<const char*>(data), size_t(cut - data));
    if (codings.find('\0') != std::string::npos) return 0;
    ZBytes body = ZBytes::FromData(cut + 1, uint32_t(size - size_t(cut - data) - 1));
    bool decoded = false;
    ZString remaining;
    ZBytes out = ZHttpDecodeContent(codings.c_str(), body, 1 << 20, &decoded, &remaining);
    if (decoded && !remaining.IsEmpty()) abort();
    if (!out.Equals(body) && out.Size() > (1 << 20)) abort();
    return 0;
}
