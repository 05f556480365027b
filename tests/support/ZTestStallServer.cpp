/*
 * Builds the spec for a stalling Python peer and checks how long a stalled write took.
 */
#include "ZTestStallServer.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

namespace ztest {

ServerSpec StallServerSpec(const std::string& name, const std::string& certPath,
                           const std::string& keyPath) {
    ServerSpec spec;
    spec.name = name;
    spec.argv = {"/usr/bin/python3", SourceDir() + "/tests/support/stall_server.py", "{port}"};
    // The key is passed only along with a certificate.
    if (!certPath.empty()) {
        spec.argv.push_back(certPath);
        spec.argv.push_back(keyPath);
    }
    spec.runAsUser = "nobody";
    return spec;
}

// With a time-out of 1000 and a slack of 200, 995 to 1300 ms passes.
void ExpectEndedByTimeOut(int64_t elapsedMs, int64_t timeoutMs, int64_t slackMs) {
    EXPECT_GE(elapsedMs, timeoutMs - 5);
    EXPECT_LE(elapsedMs, timeoutMs * 11 / 10 + slackMs);
}

} // namespace ztest
