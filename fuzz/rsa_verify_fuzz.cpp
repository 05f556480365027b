// RSA verification on hostile input: the modulus, exponent, signature and
// message all come from the fuzzer, as they do from certificates and TLS
// peers. Layout: mode byte, n length (2 bytes), n, e length (1 byte), e,
// signature length (2 bytes), signature, then the message.
#include "ZRsaPkcs1.h"
#include "ZRsaPss.h"
#include "ZRsaRaw.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Reader {
    const uint8_t* p;
    size_t left;
    bool Take(size_t n, const uint8_t** out) {
        if (n > left) return false;
        *out = p;
        p += n;
        left -= n;
        return true;
    }
    size_t Length(int bytes) {
        size_t v = 0;
        const uint8_t* b;
        if (!Take(size_t(bytes), &b)) return 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | b[i];
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    const uint8_t* mode;
    if (!r.Take(1, &mode)) return 0;
    const uint8_t *n, *e, *sig;
    const size_t nLen = r.Length(2) % 601;
    if (!r.Take(nLen, &n)) return 0;
    const size_t eLen = r.Length(1) % 9;
    if (!r.Take(eLen, &e)) return 0;
    const size_t sigLen = r.Length(2) % 700;
    if (!r.Take(sigLen, &sig)) return 0;
    const uint8_t* msg = r.p;
    const int32_t msgLen = int32_t(r.left);

    ZRsaKey key;
    if (nLen) ZBigNum::SetBytes(&key.n, n, int32_t(nLen));
    if (eLen) ZBigNum::SetBytes(&key.exponent, e, int32_t(eLen));
    const int32_t s = int32_t(sigLen);
    const int32_t salts[] = {ZRsa::kSaltHashLength, ZRsa::kSaltAny, 0, 20};
    const int32_t salt = salts[(*mode >> 2) & 3];
    switch (*mode & 3) {
    case 0:
        ZRsa::VerifyPkcs1Sha256(&key, msg, msgLen, sig, s);
        ZRsa::VerifyPkcs1Sha512(&key, msg, msgLen, sig, s);
        break;
    case 1:
        ZRsa::VerifyPssSha256(&key, msg, msgLen, sig, s, salt);
        break;
    case 2:
        ZRsa::VerifyPssSha384(&key, msg, msgLen, sig, s, salt);
        break;
    default: {
        std::vector<uint8_t> out(nLen ? nLen : 1);
        ZRsa::PublicOp(sig, s, e, int32_t(eLen), n, int32_t(nLen), out.data());
        break;
    }
    }
    return 0;
}
