// IPv6 and IPv4 literals: no crash, and an accepted IPv6 address written in
// full hexadecimal groups parses back to the same bytes.
#include "ZIp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    uint8_t bytes[16];
    bool v6 = ZIp::ParseV6Data(text.data(), int32_t(text.size()), bytes);
    if (v6 != ZIp::IsV6Literal(text.c_str()) && text.find('\0') == std::string::npos) abort();
    if (v6) {
        char full[41];
        for (int i = 0; i < 8; i++)
            snprintf(full + 5 * i, 6, "%02x%02x:", bytes[2 * i], bytes[2 * i + 1]);
        full[39] = 0;
        uint8_t again[16];
        if (!ZIp::ParseV6Data(full, 39, again) || memcmp(again, bytes, 16) != 0) abort();
    }
    uint32_t v4 = 0;
    ZIp::ParseV4Data(text.data(), int32_t(text.size()), &v4);
    return 0;
}
