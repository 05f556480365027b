// The Certificate readers over arbitrary bodies: ZTlsForEachCertificate and
// ZTlsFindStapledOcsp. Every certificate and staple lies inside the input.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Bounds {
    const uint8_t* begin;
    const uint8_t* end;
};

bool Inside(const uint8_t* cert, int32_t length, void* user, int32_t offset) {
    auto* b = static_cast<Bounds*>(user);
    if (length < 1 || cert < b->begin || cert + length > b->end || b->begin + offset != cert)
        abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    Bounds b{in.data(), in.data() + in.size()};
    ZTlsForEachCertificate(in.data(), int32_t(in.size()), Inside, &b);
    const uint8_t *response = nullptr, *issuer = nullptr;
    int32_t responseLength = 0, issuerLength = 0;
    if (ZTlsFindStapledOcsp(in.data(), int32_t(in.size()), &response, &responseLength, &issuer,
                            &issuerLength)) {
        if (response && (response < b.begin || response + responseLength > b.end)) abort();
        if (issuer && (issuer < b.begin || issuer + issuerLength > b.end)) abort();
    }
    return 0;
}
