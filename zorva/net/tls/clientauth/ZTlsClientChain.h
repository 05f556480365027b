// The configured client chain cut into its certificates (leaf first), as
// the Certificate messages of both TLS versions send it.
#pragma once

#include "ZBytes.h"

#include <cstdint>

struct ZTlsClientChain {
    static constexpr int32_t kMaxCertificates = 16;
    static constexpr int32_t kMaxBytes = 1 << 20;

    const uint8_t* certs[kMaxCertificates] = {};
    int32_t lengths[kMaxCertificates] = {};
    int32_t count = 0;
    int32_t bytes = 0; // the certificates' total length

    // False (count 0) for an empty chain, one above 1 MiB or 16 certificates,
    // or bytes that are not concatenated DER certificates.
    static bool Split(const ZBytes& chain, ZTlsClientChain* out);
};
