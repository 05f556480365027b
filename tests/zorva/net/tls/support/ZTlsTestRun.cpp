/*
 * Runs one client connection inside a NetLoop callback and copies what it shows into a TlsOutcome,
 * which outlives both the connection and the loop.
 */
#include "ZTlsTestRun.h"

#include "ZTlsConnection.h"

#include "ZNetTestLoop.h"
#include "ZTcpStream.h"
#include "ZTlsTestClient.h"
#include "ZTlsTestKeys.h"

#include <vector>

namespace ztest {

TlsOutcome RunTlsClient(int port, const std::string& anchorDer, TlsMode mode,
                        const std::function<void(ZTlsConnection*)>& setup) {
    TlsOutcome out;
    NetLoop net;
    net.Run([&] {
        ZTlsConnection c(net.Loop());
        std::vector<uint8_t> der = FileBytes(anchorDer);
        c.AddTrustAnchor(der.data(), int32_t(der.size()));
        c.SetUseSystemTrustStore(false);
        // Runs after the trust defaults and before the handshake, so a caller can still override
        // them.
        if (setup) setup(&c);
        if (mode == TlsMode::kConnect) {
            out.ok = c.ConnectWithServerName("127.0.0.1", uint16_t(port), "localhost", 5000);
        } else {
            ZTcpStream* stream = ConnectLoopback(net.Loop(), uint16_t(port));
            if (!stream) return;
            out.ok = c.StartTls(stream, "localhost", 5000, mode == TlsMode::kStartTls12);
        }
        out.state = c.ResultState();
        out.tls12 = c.UsesTls12();
        // State and version are copied above this return, so a failed handshake still reports
        // them.
        if (!out.ok || c.Write("ping\n", 5) != 5) return;
        char buffer[64];
        // A read of zero or less ends the loop, and the part received so far stays in echoed.
        for (int32_t n; out.echoed.find('\n') == std::string::npos &&
                        (n = c.Read(buffer, sizeof buffer, 5000)) > 0;)
            out.echoed.append(buffer, size_t(n));
        c.Close();
    });
    return out;
}

} // namespace ztest
