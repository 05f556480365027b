// One TLS connection of the tests against real servers: connect (direct or
// by StartTls) for "localhost" to 127.0.0.1:port, trusting one DER
// certificate, write "ping\n" and read until a newline comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ZTlsConnection;

namespace ztest {

struct TlsOutcome {
    bool ok = false;
    int32_t state = -1;
    bool tls12 = false;
    std::string echoed;
};

enum class TlsMode { kConnect, kStartTls12, kStartTls13 };

TlsOutcome RunTlsClient(int port, const std::string& anchorDer, TlsMode mode,
                        const std::function<void(ZTlsConnection*)>& setup = nullptr);

} // namespace ztest
