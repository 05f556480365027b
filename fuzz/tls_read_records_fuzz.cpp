// ZTlsConnection::Read's record loop over fuzzed input with fixed keys: the
// input describes records that are sealed with the server's application
// keys (so they get past the tag check and reach the content handling:
// alerts, post-handshake messages, padding, types) or raw bytes (framing).
// Read must end with data, 0, -1, -51 or the stream's refusal, never crash.
//
// Input: one byte picking the suite, then chunks of
//   kind (0xFF: raw bytes; else the inner content type), padding, length (2), bytes.
#include "ZTls13Record.h"
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZTcpStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

ZTls13Epoch Keys(uint16_t suite) {
    ZTls13Epoch keys{};
    for (int i = 0; i < 48; i++) {
        keys.clientSecret[i] = uint8_t(i);
        keys.serverSecret[i] = uint8_t(100 + i);
    }
    int32_t keyLength = ZTls13::SuiteKeyLength(suite);
    if (ZTls13::SuiteHashLength(suite) == 48)
        ZTls13::TrafficKeys384(keys.serverSecret, keyLength, keys.serverKey, keys.serverIv);
    else
        ZTls13::TrafficKeys256(keys.serverSecret, keyLength, keys.serverKey, keys.serverIv);
    return keys;
}

// The bytes on the wire for the chunks of the input.
std::vector<uint8_t> Records(uint16_t suite, const ZTls13Epoch& keys, const uint8_t* data,
                             size_t size) {
    std::vector<uint8_t> wire, inner;
    uint64_t sequence = 0;
    size_t at = 0;
    while (at + 4 <= size) {
        uint8_t kind = data[at], padding = data[at + 1];
        size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (length > size - at) length = size - at;
        if (kind == 0xFF) {
            wire.insert(wire.end(), data + at, data + at + length);
        } else if (length + 1 + padding <= 16384) {
            // content || kind || zeros, sealed as content of the last "type" byte.
            inner.assign(data + at, data + at + length);
            inner.push_back(kind);
            inner.resize(inner.size() + padding, 0);
            uint8_t last = inner.back();
            inner.pop_back();
            std::vector<uint8_t> record(inner.size() + 22);
            int32_t n = 0;
            if (ZTls13::SealBySuite(suite, keys.serverKey, keys.serverIv, sequence++, last,
                                    inner.data(), int32_t(inner.size()), record.data(), &n))
                wire.insert(wire.end(), record.begin(), record.begin() + n);
        }
        at += length;
    }
    return wire;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200000) return 0;
    const uint16_t suite = uint16_t(0x1301 + data[0] % 3);
    ZTls13Epoch keys = Keys(suite);
    std::vector<uint8_t> wire = Records(suite, keys, data + 1, size - 1);
    ZTlsConnection connection(nullptr);
    // A stream that never connected: once the input runs dry, its read is refused.
    ZTlsConnectionSeam::Establish(&connection, new ZTcpStream(nullptr), suite, keys);
    ZTlsConnectionSeam::FeedInput(&connection, wire.data(), int32_t(wire.size()));
    uint8_t buffer[4096];
    for (int i = 0; i < 10000; i++) {
        int32_t n = connection.Read(buffer, int32_t(i % 2 ? sizeof buffer : 7), 0);
        if (n <= 0) {
            if (n != 0 && n != -1 && n != -51 && n != -22) abort();
            break;
        }
    }
    connection.Close();
    return 0;
}
