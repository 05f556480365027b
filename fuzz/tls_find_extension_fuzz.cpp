// ZTlsFindExtension over an arbitrary block: the extension it reports lies
// inside the block.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint16_t type = uint16_t(data[0] << 8 | data[1]);
    std::vector<uint8_t> in(data + 2, data + size);
    const uint8_t* found = nullptr;
    int32_t length = -1;
    if (ZTlsFindExtension(in.data(), int32_t(in.size()), type, &found, &length) &&
        (found < in.data() || length < 0 || found + length > in.data() + in.size()))
        abort();
    return 0;
}
