// A direct connect ends within its time-out as a whole, against a python3
// server that answers the way broken or foreign servers do: a ServerHello
// trickled a byte at a time (also on the TLS 1.2 retry), a plain IMAP
// greeting, bytes that are no TLS, silence, a close. Bytes that are no TLS
// fail at once and silence fails by the time-out, neither with a TLS 1.2
// retry; a close still gets the retry (servers that drop a TLS 1.3 hello).
#include "ZNetResultCode.h"
#include "ZTlsConnection.h"

#include "ZNetTestLoop.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ztest;

// Loaded 2-core CI machines: the bound is the time-out + 10 % plus this.
constexpr int64_t kDeadlineSlackMs = 300;

struct DeadlineConnect {
    bool ok = true;
    int32_t state = -1;
    int64_t elapsedMs = 0;
    int connections = 0;
};

DeadlineConnect ConnectToFaultServer(const std::string& mode, uint32_t timeoutMs) {
    DeadlineConnect out;
    ServerSpec spec;
    spec.name = "tls-fault-" + mode;
    spec.argv = {"/usr/bin/python3", SourceDir() + "/tests/zorva/net/tls/data/fault_server.py",
                 "{port}", mode};
    spec.runAsUser = "nobody";
    TestServer server;
    std::string error;
    EXPECT_TRUE(server.Start(spec, &error)) << error;
    if (!server.Running()) return out;
    NetLoop net;
    net.Run([&] {
        ZTlsConnection c(net.Loop());
        c.SetUseSystemTrustStore(false);
        c.SetInsecure(true);
        int64_t start = NowMs();
        out.ok =
            c.ConnectWithServerName("127.0.0.1", uint16_t(server.Port()), "localhost", timeoutMs);
        out.elapsedMs = NowMs() - start;
        out.state = c.ResultState();
    });
    std::string log = server.Log();
    for (size_t at = 0; (at = log.find("hello ", at)) != std::string::npos; at++)
        out.connections++;
    return out;
}

TEST(ZTlsConnectDeadline, FaultyServersEndWithinTheTimeOut) {
    const struct {
        const char* mode;
        uint32_t timeoutMs;
        int32_t state;
        int connections;
        bool fullTime; // ends by the time-out, not before
    } cases[] = {
        {"trickle", 1500, kZNetResultTimedOut, 1, true},
        {"trickle-first", 1500, kZNetResultTimedOut, 1, true},
        {"alert-trickle", 2000, kZNetResultTimedOut, 2, true},
        {"silent", 1500, kZNetResultTimedOut, 1, true},
        {"greeting", 3000, kZNetResultTlsHandshake, 1, false},
        {"garbage", 3000, kZNetResultTlsHandshake, 1, false},
        {"close", 3000, kZNetResultTlsHandshake, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        DeadlineConnect r = ConnectToFaultServer(c.mode, c.timeoutMs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.connections, c.connections);
        if (c.fullTime) {
            EXPECT_GE(r.elapsedMs, int64_t(c.timeoutMs) - 50);
            EXPECT_LE(r.elapsedMs, int64_t(c.timeoutMs) * 11 / 10 + kDeadlineSlackMs);
        } else {
            // openssl s_client gives up on such a server in well under 1 s.
            EXPECT_LT(r.elapsedMs, 1000);
        }
    }
}

} // namespace
