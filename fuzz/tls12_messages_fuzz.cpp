// The TLS 1.2 readers of server messages and the record opener on any
// bytes: every reader either fails or points only inside its input, and a
// record never opens under a key it was not sealed with.
#include "ZTls12.h"

#include <cstdlib>
#include <cstring>

namespace {

void Inside(const uint8_t* p, int32_t length, const uint8_t* data, size_t size) {
    if (length < 0 || p < data || p + length > data + size) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000) return 0;
    const uint8_t* body = data + 1;
    int32_t length = int32_t(size - 1);
    switch (data[0] % 5) {
    case 0: {
        ZTls12ServerHello hello;
        if (ZTls12::ParseServerHello(body, length, &hello)) Inside(hello.random, 32, data, size);
        break;
    }
    case 1: {
        const uint8_t* leaf = nullptr;
        int32_t leafLength = 0;
        if (ZTls12::ParseCertificateLeaf(body, length, &leaf, &leafLength)) {
            if (leafLength < 1) abort();
            Inside(leaf, leafLength, data, size);
        }
        break;
    }
    case 2: {
        ZTls12KeyExchange kx;
        if (ZTls12::ParseServerKeyExchange(body, length, &kx)) {
            if ((kx.pointLength != 65 && kx.pointLength != 97) || kx.paramsLength > 256 ||
                kx.signatureLength > ZTls12::kMaxSignature)
                abort();
            Inside(kx.point, kx.pointLength, data, size);
            Inside(kx.params, kx.paramsLength, data, size);
            Inside(kx.signature, kx.signatureLength, data, size);
        }
        break;
    }
    case 3: {
        ZTls12CertificateRequest request;
        if (ZTls12::ParseCertificateRequest(body, length, &request)) {
            if (request.typeCount < 1 || request.schemeCount < 1) abort();
            Inside(request.types, request.typeCount, data, size);
            Inside(request.schemes, 2 * request.schemeCount, data, size);
        }
        break;
    }
    default: {
        // A key and salt from the input; the rest as a record body, and as
        // a plaintext that must come back from sealing and opening.
        if (length < 33) return 0;
        int32_t keyLength = body[0] & 1 ? 32 : 16;
        const uint8_t* key = body + 1;
        const uint8_t* salt = body + 29;
        const uint8_t* rest = body + 33;
        int32_t restLength = length - 33;
        auto* out = static_cast<uint8_t*>(malloc(size_t(restLength) + 24));
        auto* back = static_cast<uint8_t*>(malloc(size_t(restLength) + 24));
        int32_t plain = ZTls12::Open(key, keyLength, salt, 7, 23, 0x0303, rest, restLength, out);
        if (plain >= 0 && (plain > ZTls12::kMaxPlaintext || plain != restLength - 24)) abort();
        if (restLength <= ZTls12::kMaxPlaintext) {
            int32_t sealed =
                ZTls12::Seal(key, keyLength, salt, 9, 21, 0x0303, rest, restLength, out);
            if (sealed != restLength + 24 ||
                ZTls12::Open(key, keyLength, salt, 9, 21, 0x0303, out, sealed, back) !=
                    restLength ||
                (restLength > 0 && memcmp(back, rest, size_t(restLength)) != 0) ||
                ZTls12::Open(key, keyLength, salt, 10, 21, 0x0303, out, sealed, back) >= 0)
                abort();
        }
        free(out);
        free(back);
        break;
    }
    }
    return 0;
}
