// ZTlsParseCertificateStatus over arbitrary bytes.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    const uint8_t* response = nullptr;
    int32_t length = 0;
    // The response must end exactly where the input does, so accepting a body with bytes left over
    // after it aborts.
    if (ZTlsParseCertificateStatus(in.data(), int32_t(in.size()), &response, &length) &&
        response + length != in.data() + in.size())
        abort();
    return 0;
}
