// The fixture of the proxy tests: a test CA, openssl s_server with a leaf
// of that CA for "localhost" and 127.0.0.1, and a verifying client that
// connects through a proxy, sends a line and reads it back reversed.
#pragma once

#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"
#include "ZTlsTestPki.h"

#include "ZNetTestLoop.h"
#include "ZTestServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ztest {

struct ProxyOutcome {
    bool connected = false;
    int32_t state = -1;
    bool streamLeft = true;
    std::string echoed;
};

class TlsProxyFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        s_pki = new TlsTestPki();
        ASSERT_TRUE(s_pki->Make(&error)) << error;
        s_tls = new TestServer();
        ASSERT_TRUE(
            s_tls->Start(OpensslEchoSpec(s_pki->Path("leaf.pem"), s_pki->Path("leaf.key")), &error))
            << error;
    }
    static void TearDownTestSuite() {
        delete s_tls;
        delete s_pki;
        s_tls = nullptr;
        s_pki = nullptr;
    }
    static uint16_t TlsPort() { return uint16_t(s_tls->Port()); }

    // Runs `connect` on a fresh connection that trusts the test CA; when it
    // connects, echoes one line through the tunnel.
    static ProxyOutcome Through(const std::function<bool(ZTlsConnection&)>& connect) {
        ProxyOutcome o;
        NetLoop net;
        std::string ca = s_pki->Text("ca.pem");
        net.Run([&] {
            ZTlsConnection c(net.Loop());
            c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(ca.data()), int32_t(ca.size()));
            o.connected = connect(c);
            o.state = c.ResultState();
            o.streamLeft = ZTlsConnectionSeam::HasStream(&c);
            if (!o.connected || c.Write("tunnel\n", 7) != 7) return;
            char buffer[64];
            for (int32_t n; o.echoed.find('\n') == std::string::npos &&
                            (n = c.Read(buffer, sizeof buffer, 5000)) > 0;)
                o.echoed.append(buffer, size_t(n));
            c.Close();
        });
        return o;
    }

    static TlsTestPki* s_pki;
    static TestServer* s_tls;
};

} // namespace ztest
