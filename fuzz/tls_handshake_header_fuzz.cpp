// ZTlsReadHandshakeHeader over arbitrary bytes: never reads past the input.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size); // exact size: ASan sees over-reads
    uint8_t type = 0;
    int32_t length = 0;
    if (ZTlsReadHandshakeHeader(in.data(), int32_t(in.size()), &type, &length) &&
        (size < 4 || length < 0 || length > 0xFFFFFF))
        abort();
    return 0;
}
