// ZTlsParseCertificateRequest over arbitrary bodies: the schemes it reports
// lie inside the input.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    const uint8_t *context = nullptr, *schemes = nullptr;
    int32_t contextLength = 0, count = 0;
    // A scheme takes two bytes, so a count of 3 needs 6 bytes from schemes onward. An empty
    // context is allowed, but a request accepted with no scheme aborts.
    if (ZTlsParseCertificateRequest(in.data(), int32_t(in.size()), &context, &contextLength,
                                    &schemes, &count) &&
        (count < 1 || schemes + 2 * count > in.data() + in.size() ||
         context + contextLength > in.data() + in.size()))
        abort();
    return 0;
}
