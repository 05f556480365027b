// ZTlsParseAlpnExtension over arbitrary extension bodies.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    const uint8_t* name = nullptr;
    // The count starts at -1 and the length at 0, so a parse that succeeds without setting either
    // of them aborts in the check below.
    int32_t length = 0, count = -1;
    if (ZTlsParseAlpnExtension(in.data(), int32_t(in.size()), &name, &length, &count) &&
        (length < 1 || length > 255 || name + length > in.data() + in.size() || count < 0))
        abort();
    return 0;
}
