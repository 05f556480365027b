/*
 * Four threads append 50 lines each to one key log, and the finished file is split at its newlines
 * and compared with the four lines that may occur. The cached decision is dropped after the
 * variable is set and before the threads start, and they are joined before the file is read.
 */
#include "ZTlsKeyLog.h"
#include "ZTlsKeyLogFolder.h"
#include "ZTlsKeyLogSeam.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint8_t kThreadsRandom[32] = {0x00, 0x01, 0xAB, 0xFF};

TEST(ZTlsKeyLogThreads, LinesNeverInterleave) {
    KeyLogFolder folder;
    ztest::ScopedEnv env("SSLKEYLOGFILE", folder.path.c_str());
    ZTlsKeyLogForgetDecision();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            uint8_t secret[32] = {uint8_t(t)};
            for (int i = 0; i < 50; i++)
                ZTlsKeyLog::Write("CLIENT_TRAFFIC_SECRET_0", kThreadsRandom, secret, 32);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::string text;
    ASSERT_TRUE(ztest::ReadFile(folder.path, &text));
    std::set<std::string> expected;
    for (int t = 0; t < 4; t++) {
        uint8_t secret[32] = {uint8_t(t)};
        expected.insert("CLIENT_TRAFFIC_SECRET_0 " + ztest::ToHex(kThreadsRandom, 32) + " " +
                        ztest::ToHex(secret, 32));
    }
    size_t lines = 0, start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // A line torn by another thread would match none of the four.
        EXPECT_EQ(expected.count(text.substr(start, end - start)), 1u);
        lines++;
    }
    EXPECT_EQ(lines, 200u);
    // Nothing may follow the last newline.
    EXPECT_EQ(start, text.size());
}

} // namespace
