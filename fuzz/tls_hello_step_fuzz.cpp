// The client's ServerHello step on hostile input. The first byte picks the
// shape: raw records as they would come off the wire, or a ServerHello or
// HelloRetryRequest framed around the fuzzer's extensions (optionally after
// the valid supported_versions and key_share), with a chosen suite, cut
// into records. Bad input must end in a refused step, never a crash (a
// retry the client accepts ends there too: it has no stream to answer on).
#include "ZFuzzTlsClient.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    ZTlsConnection c(nullptr);
    if (!zfuzz::PrepareClient(&c)) __builtin_trap();
    zfuzz::Bytes input;
    if ((mode & 0xC0) == 0x80) {
        input.assign(data + 1, data + size);
    } else if (mode & 0x80) {
        zfuzz::Bytes extensions = (mode & 0x20) ? zfuzz::ValidRetryExtensions() : zfuzz::Bytes();
        extensions.insert(extensions.end(), data + 1, data + size);
        static const uint16_t kSuites[4] = {0x1301, 0x1302, 0x1303, 0x1304};
        zfuzz::Bytes hello =
            zfuzz::ServerHello(&c, kSuites[mode & 3], extensions.data(), extensions.size(), true);
        input = zfuzz::PlainRecords(hello, size_t(1 + ((mode >> 2) & 0x07) * 1024));
    } else {
        zfuzz::Bytes extensions = (mode & 0x40) ? zfuzz::ValidExtensions() : zfuzz::Bytes();
        extensions.insert(extensions.end(), data + 1, data + size);
        static const uint16_t kSuites[4] = {0x1301, 0x1302, 0x1303, 0x1304};
        zfuzz::Bytes hello =
            zfuzz::ServerHello(&c, kSuites[mode & 3], extensions.data(), extensions.size());
        input = zfuzz::PlainRecords(hello, size_t(1 + ((mode >> 2) & 0x0F) * 1024));
    }
    zfuzz::Feed(&c, input);
    ZTlsConnectionSeam::ReceiveServerHello13(&c);
    return 0;
}
