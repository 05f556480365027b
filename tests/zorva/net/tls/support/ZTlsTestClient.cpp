/*
 * Sets up a TLS client that can exchange application data without a handshake. Keys are derived
 * from seeded secrets, a TCP stream is connected, and the seam puts both into a ZTlsConnection;
 * the peer must be given the same suite and keys.
 */
#include "ZTlsTestClient.h"

#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsTestData.h"

#include "ZTcpStream.h"

#include <cstring>

namespace ztest {

ZTls13Epoch TestApplicationKeys(uint16_t suite, uint32_t seed) {
    ZTls13Epoch keys{};
    // Each direction gets its own secret. Neighbouring seeds overlap: the server secret of seed 7
    // is the client secret of seed 8.
    TlsBytes client = SeededBytes(seed, 48), server = SeededBytes(seed + 1, 48);
    memcpy(keys.clientSecret, client.data(), 48);
    memcpy(keys.serverSecret, server.data(), 48);
    int32_t keyLength = ZTls13::SuiteKeyLength(suite);
    if (ZTls13::SuiteHashLength(suite) == 48) {
        ZTls13::TrafficKeys384(keys.clientSecret, keyLength, keys.clientKey, keys.clientIv);
        ZTls13::TrafficKeys384(keys.serverSecret, keyLength, keys.serverKey, keys.serverIv);
    } else {
        ZTls13::TrafficKeys256(keys.clientSecret, keyLength, keys.clientKey, keys.clientIv);
        ZTls13::TrafficKeys256(keys.serverSecret, keyLength, keys.serverKey, keys.serverIv);
    }
    return keys;
}

ZTcpStream* ConnectLoopback(ZEventLoop* loop, uint16_t port) {
    auto* stream = new ZTcpStream(loop);
    ZSocketAddress address;
    ZSocketAddress::Parse(&address, "127.0.0.1", port);
    if (stream->ConnectAddress(address, 5000)) return stream;
    // A failed connect frees the stream here, so null leaves the caller nothing to delete.
    delete stream;
    return nullptr;
}

ZTlsConnection* ConnectWithKeys(ZEventLoop* loop, uint16_t port, uint16_t suite,
                                const ZTls13Epoch& keys) {
    ZTcpStream* stream = ConnectLoopback(loop, port);
    if (!stream) return nullptr;
    auto* connection = new ZTlsConnection(loop);
    ZTlsConnectionSeam::Establish(connection, stream, suite, keys);
    return connection;
}

} // namespace ztest
