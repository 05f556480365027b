// OCSP responses on hostile input. The input is split into response,
// certificate and issuer by two length bytes each, so the fuzzer can shape
// all three; the response is also checked against a fixed pair.
#include "ZOcsp.h"

#include <cstddef>
#include <cstdint>

namespace {

bool Take(const uint8_t** p, size_t* left, const uint8_t** out, int32_t* length) {
    if (*left < 2) return false;
    size_t n = size_t((*p)[0]) << 8 | (*p)[1];
    *p += 2;
    *left -= 2;
    if (n > *left) n = *left;
    *out = *p;
    *length = static_cast<int32_t>(n);
    *p += n;
    *left -= n;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    size_t left = size;
    const uint8_t *response, *cert, *issuer;
    int32_t responseLength, certLength, issuerLength;
    if (!Take(&p, &left, &response, &responseLength) || !Take(&p, &left, &cert, &certLength) ||
        !Take(&p, &left, &issuer, &issuerLength)) {
        return 0;
    }
    int32_t status, step;
    ZOcsp::VerifyResponse(response, responseLength, cert, certLength, issuer, issuerLength,
                          "20300101000000", &status, &step);
    ZOcsp::VerifyResponse(data, static_cast<int32_t>(size), cert, certLength, issuer, issuerLength,
                          "20300101000000", &status, &step);
    if (responseLength > 0) {
        ZOcsp::MatchResponderId(0xA2, response, responseLength, issuer, issuerLength);
        uint8_t out[64];
        ZOcsp::HashForCertId(response, responseLength > 9 ? 9 : responseLength, cert, certLength,
                             out);
    }
    return 0;
}
