// ZTlsParseKeyUpdate over arbitrary bodies: only 00 and 01 are accepted.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    // Starts at 9, outside the accepted 0 and 1, so a parse that succeeds without writing the
    // value aborts below.
    uint8_t request = 9;
    if (ZTlsParseKeyUpdate(in.data(), int32_t(in.size()), &request) &&
        (size != 1 || request > 1 || request != in[0]))
        abort();
    return 0;
}
