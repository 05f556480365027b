// What the HTTP client suites share: a fresh client per run trusting the
// test CA, the scripted server over plain TCP and TLS, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZHttpClient.h"
#include "ZHttpTestServers.h"
#include "ZNetTestLoop.h"

namespace ztest {

std::string BodyText(const ZBytes& body);
// Standard output of a shell command.
std::string Run(const std::string& command);
// Runs body(client) in a coroutine on loop with a client trusting ca.
bool RunWithClient(NetLoop* loop, const TestCa& ca, const std::function<void(ZHttpClient*)>& body);

// The test CA and the scripted server on plain TCP and on TLS.
struct ScriptedPeers {
    TestCa ca;
    TestServer plain;
    TestServer tls;
    TestServer tlsProxy; // stunnel taking TLS in front of the plain one
    bool Start(std::string* error);
    ~ScriptedPeers() { RemoveTree(ca.dir); }
    std::string PlainUrl(const std::string& path, const char* host = "127.0.0.1") const;
    std::string TlsUrl(const std::string& path) const;
};

// A suite on the scripted peers, started once for the suite.
template <class Base>
class ScriptedSuite : public Base {
protected:
    static void SetUpTestSuite() {
        std::string error;
        peers_ = new ScriptedPeers();
        ASSERT_TRUE(peers_->Start(&error)) << error;
    }
    static void TearDownTestSuite() { delete peers_; }
    void WithClient(const std::function<void(ZHttpClient*)>& body) {
        ASSERT_TRUE(RunWithClient(&loop_, peers_->ca, body));
    }

    static inline ScriptedPeers* peers_ = nullptr;
    NetLoop loop_;
};

} // namespace ztest
