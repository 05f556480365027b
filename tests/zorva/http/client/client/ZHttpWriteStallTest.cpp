// A POST of a large body to a server that accepts (over TLS: completes the
// handshake) and then never reads: the request ends by its time-out as a
// whole, with the time-out's code, never a send that waits for ever.
#include "ZHttpTestClient.h"
#include "ZNetResultCode.h"
#include "ZTestStallServer.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZHttpWriteStall, APostToAServerThatNeverReadsEndsByItsTimeOut) {
    ztest::TestCa ca;
    std::string error;
    ASSERT_TRUE(ztest::MakeTestCa(&ca, &error)) << error;
    ztest::TestServer plain, tls;
    ASSERT_TRUE(plain.Start(ztest::StallServerSpec("http-stall"), &error)) << error;
    ASSERT_TRUE(tls.Start(ztest::StallServerSpec("https-stall", ca.certPath, ca.keyPath), &error))
        << error;
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(plain.Port()) + "/upload",
        "https://localhost:" + std::to_string(tls.Port()) + "/upload",
    };
    constexpr int32_t kPostTimeoutMs = 2000;
    std::string body(16 << 20, 'b');
    ztest::NetLoop loop;
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(ztest::RunWithClient(&loop, ca, [&](ZHttpClient* client) {
            ZHttpResponse response;
            int64_t start = ztest::NowMs();
            EXPECT_FALSE(client->Post(url.c_str(), reinterpret_cast<const uint8_t*>(body.data()),
                                      int32_t(body.size()), "application/octet-stream", &response,
                                      kPostTimeoutMs));
            int64_t elapsed = ztest::NowMs() - start;
            EXPECT_EQ(client->LastError(), kZNetResultTimedOut);
            ztest::ExpectEndedByTimeOut(elapsed, kPostTimeoutMs, 0);
        }));
    }
    ztest::RemoveTree(ca.dir);
}

} // namespace
