// Record opening over arbitrary records with fixed keys, for each suite;
// and a seal of fuzzed content must open back to it.
//
// Input: one control byte (suite, sequence number), then the record.
#include "ZTls13Record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 20000) return 0;
    static const uint8_t key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    static const uint8_t iv[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    const uint16_t suite = uint16_t(0x1301 + data[0] % 3);
    const uint64_t sequence = data[0] >> 2;
    std::vector<uint8_t> record(data + 1, data + size);
    std::vector<uint8_t> out(record.size() > 21 ? record.size() - 21 : 1);
    int32_t length = -1;
    uint8_t type = 0;
    if (ZTls13::OpenBySuite(suite, key, iv, sequence, record.data(), int32_t(record.size()),
                            out.data(), &length, &type) &&
        (length < 0 || length > 16384 || type < 21 || type > 23))
        abort();

    // The same bytes as content: sealed, then opened.
    int32_t contentLength = int32_t(record.size() > 16384 ? 16384 : record.size());
    std::vector<uint8_t> sealed(size_t(contentLength) + 22), opened(size_t(contentLength) + 1);
    uint8_t contentType = uint8_t(21 + data[0] % 3);
    int32_t sealedLength = 0;
    if (!ZTls13::SealBySuite(suite, key, iv, sequence, contentType, record.data(), contentLength,
                             sealed.data(), &sealedLength) ||
        !ZTls13::OpenBySuite(suite, key, iv, sequence, sealed.data(), sealedLength, opened.data(),
                             &length, &type))
        abort();
    if (type != contentType || length != contentLength ||
        (length > 0 && memcmp(opened.data(), record.data(), size_t(length)) != 0))
        abort();
    return 0;
}
