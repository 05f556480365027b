// The Certificate readers over arbitrary bodies: ZTlsForEachCertificate,
// ZTlsFindStapledOcsp and the server list of both TLS versions
// (ZTlsServerChain). Every certificate and staple lies inside the input.
#include "ZTlsRead.h"
#include "ZTlsServerChain.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Walk state passed to Inside through its void pointer: the input's bounds, end exclusive, and a
// borrowed counter that must outlive the walk.
struct Bounds {
    const uint8_t* begin;
    const uint8_t* end;
    int32_t* count;
};

bool Inside(const uint8_t* cert, int32_t length, void* user, int32_t offset) {
    auto* b = static_cast<Bounds*>(user);
    // The offset has to count from the start of the whole body, so begin + offset must land
    // exactly on cert.
    if (length < 1 || cert < b->begin || cert + length > b->end || b->begin + offset != cert)
        abort();
    ++*b->count;
    return true;
}

// The list kept: within the input, the leaf only when overlong.
void CheckList(const ZTlsServerChain& chain, const Bounds& b, int32_t size) {
    // At exactly kMaxListBytes the chain must not be overlong; one byte more and it must be,
    // holding a single certificate.
    if (chain.Count() < 1 || (chain.Overlong() && chain.Count() != 1) ||
        chain.Overlong() != (size > ZTlsServerChain::kMaxListBytes))
        abort();
    for (int32_t i = 0; i < chain.Count(); i++) {
        const uint8_t* cert = chain.Certs()[i];
        if (chain.Lengths()[i] < 1 || cert < b.begin || cert + chain.Lengths()[i] > b.end) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    int32_t walked = 0;
    Bounds b{in.data(), in.data() + in.size(), &walked};
    int32_t length = int32_t(in.size());
    bool whole = ZTlsForEachCertificate(in.data(), length, Inside, &b);
    ZTlsServerChain chain13, chain12;
    // A walk that breaks off after two certificates leaves walked at 2 but whole false, so Read13
    // must refuse that body, as it must an empty list.
    if (chain13.Read13(in.data(), length) != (whole && walked > 0)) abort();
    if (chain13.Count() > 0) CheckList(chain13, b, length);
    // Only a chain that is not overlong keeps every certificate, so only then must its count equal
    // the walk's.
    if (chain13.Count() > 0 && !chain13.Overlong() && chain13.Count() != walked) abort();
    if (chain12.Read12(in.data(), length)) CheckList(chain12, b, length);
    const uint8_t *response = nullptr, *issuer = nullptr;
    int32_t responseLength = 0, issuerLength = 0;
    if (ZTlsFindStapledOcsp(in.data(), int32_t(in.size()), &response, &responseLength, &issuer,
                            &issuerLength)) {
        // Success may leave either pointer null, so each range is checked only when its pointer is
        // set.
        if (response && (response < b.begin || response + responseLength > b.end)) abort();
        if (issuer && (issuer < b.begin || issuer + issuerLength > b.end)) abort();
    }
    return 0;
}
