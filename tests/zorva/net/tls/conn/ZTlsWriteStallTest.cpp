// A write over TLS to a server that completes the handshake and then never
// reads (python3's ssl module) ends by its time-out, not before, and leaves
// the connection closed: part of a record may have gone out.
#include "ZNetError.h"
#include "ZTlsConnection.h"

#include "ZNetTestLoop.h"
#include "ZTestPki.h"
#include "ZTestServer.h"
#include "ZTestStallServer.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZTlsWriteStall, AWriteToAServerThatNeverReadsEndsByItsTimeOut) {
    ztest::TlsTestPki pki;
    std::string error;
    ASSERT_TRUE(pki.Make(&error)) << error;
    ztest::TestServer server;
    ASSERT_TRUE(server.Start(
        ztest::StallServerSpec("tls-stall", pki.Path("self.pem"), pki.Path("self.key")), &error))
        << error;
    constexpr uint32_t kTlsStallTimeoutMs = 800;
    std::string data(8 << 20, 't');
    ztest::NetLoop net;
    net.Run(
        [&] {
            ZTlsConnection c(net.Loop());
            c.SetUseSystemTrustStore(false);
            c.SetInsecure(true);
            ASSERT_TRUE(
                c.ConnectWithServerName("127.0.0.1", uint16_t(server.Port()), "localhost", 5000));
            int64_t start = ztest::NowMs();
            EXPECT_EQ(c.Write(data.data(), int32_t(data.size()), kTlsStallTimeoutMs),
                      kZNetErrTimedOut);
            ztest::ExpectEndedByTimeOut(ztest::NowMs() - start, kTlsStallTimeoutMs, 300);
            // Nothing more goes over it (the stream's reason is given), and
            // nothing waits on it.
            EXPECT_EQ(c.Write("x", 1, kTlsStallTimeoutMs), kZNetErrTimedOut);
            char buffer[16];
            start = ztest::NowMs();
            EXPECT_LT(c.Read(buffer, sizeof buffer, 5000), 0);
            EXPECT_LT(ztest::NowMs() - start, 1000);
        },
        10000);
    EXPECT_NE(server.Log().find("stalled"), std::string::npos) << server.Log();
}

} // namespace
