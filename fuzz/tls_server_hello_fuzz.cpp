// The ServerHello readers over arbitrary bodies: ZTlsParseServerHello,
// ZTlsParseHelloRetryRequest and ZTlsFindServerHelloExtension. An accepted
// hello selected TLS 1.3 and a key that fits the buffer; an accepted retry's
// cookie lies in the input.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    const int32_t n = int32_t(in.size());
    uint8_t random[32], key[1120];
    uint16_t suite = 0, group = 0, version = 0;
    int32_t keyLength = 0;
    if (ZTlsParseServerHello(in.data(), n, random, &suite, &group, key, sizeof key, &keyLength,
                             &version) &&
        (version != 0x0304 || keyLength < 1 || keyLength > 1120))
        abort();
    const uint8_t* cookie = nullptr;
    int32_t cookieLength = -1;
    if (ZTlsParseHelloRetryRequest(in.data(), n, &suite, &group, &cookie, &cookieLength) &&
        (!ZTlsIsHelloRetryRequest(in.data(), n) ||
         (cookie && (cookie < in.data() || cookie + cookieLength > in.data() + in.size()))))
        abort();
    const uint8_t* found = nullptr;
    int32_t length = -1;
    if (ZTlsFindServerHelloExtension(in.data(), n, 51, &found, &length) &&
        (found < in.data() || found + length > in.data() + in.size()))
        abort();
    return 0;
}
