// ZTlsKeyLog: nothing is touched without "SSLKEYLOGFILE"; with it, whole
// NSS lines are appended to a private file, also from several threads.
#include "ZTlsKeyLog.h"
#include "ZTlsKeyLogFolder.h"
#include "ZTlsKeyLogSeam.h"

#include "ZTestServer.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace ztest;

// The bytes not listed are zero. The leading 0x00 and 0x01 show that the hex form keeps its
// leading zeros.
const uint8_t kRandom[32] = {0x00, 0x01, 0xAB, 0xFF};
const uint8_t kSecret[64] = {0xDE, 0xAD, 0xBE, 0xEF};

std::string HexOf(const uint8_t* bytes, size_t count) {
    return ToHex(bytes, count);
}

TEST(ZTlsKeyLog, OffWithoutTheVariable) {
    const char* values[] = {nullptr, ""};
    for (const char* value : values) {
        KeyLogFolder folder;
        ScopedEnv env("SSLKEYLOGFILE", value);
        // The decision is cached for the process, so it has to be dropped after the variable is
        // set and before the first call that would read it.
        ZTlsKeyLogForgetDecision();
        EXPECT_FALSE(ZTlsKeyLog::IsEnabled());
        EXPECT_FALSE(ZTlsKeyLog::Write("CLIENT_TRAFFIC_SECRET_0", kRandom, kSecret, 32));
    }
}

TEST(ZTlsKeyLog, AppendsWholeLinesToAPrivateFile) {
    KeyLogFolder folder;
    ScopedEnv env("SSLKEYLOGFILE", folder.path.c_str());
    ZTlsKeyLogForgetDecision();
    ASSERT_TRUE(ZTlsKeyLog::IsEnabled());
    ASSERT_TRUE(ZTlsKeyLog::Write("CLIENT_HANDSHAKE_TRAFFIC_SECRET", kRandom, kSecret, 32));
    // A second line with another secret length shows that Write appends and that the hex grows
    // with the count: 48 bytes become 96 digits.
    ASSERT_TRUE(ZTlsKeyLog::Write("SERVER_TRAFFIC_SECRET_0", kRandom, kSecret, 48));
    std::string text;
    ASSERT_TRUE(ReadFile(folder.path, &text));
    std::string random = HexOf(kRandom, 32);
    EXPECT_EQ(text, "CLIENT_HANDSHAKE_TRAFFIC_SECRET " + random + " " + HexOf(kSecret, 32) +
                        "\nSERVER_TRAFFIC_SECRET_0 " + random + " " + HexOf(kSecret, 48) + "\n");
    struct stat info;
    ASSERT_EQ(stat(folder.path.c_str(), &info), 0);
    // Only the owner may read or write the file, since its lines are enough to decrypt the
    // sessions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The decision stays for the process: a changed variable is not read again.
    ScopedEnv other("SSLKEYLOGFILE", (folder.dir + "/other.log").c_str());
    ASSERT_TRUE(ZTlsKeyLog::Write("CLIENT_RANDOM", kRandom, kSecret, 48));
    EXPECT_FALSE(FileExists(folder.dir + "/other.log"));
}

TEST(ZTlsKeyLog, RefusesBadLines) {
    KeyLogFolder folder;
    ScopedEnv env("SSLKEYLOGFILE", folder.path.c_str());
    ZTlsKeyLogForgetDecision();
    // A line may have 256 bytes: 64 hex digits of random, 128 for a 64-byte secret, and 3 for two
    // spaces and the newline. That leaves 61 for the label, so 62 must fail.
    std::string longLabel(256 - 64 - 2 * 64 - 3 + 1, 'L'); // one byte over
    std::string fitting(256 - 64 - 2 * 64 - 3, 'L');
    EXPECT_FALSE(ZTlsKeyLog::Write("X", kRandom, kSecret, 0));
    // The secret may have 1 to 64 bytes; both neighbours of that range are refused.
    EXPECT_FALSE(ZTlsKeyLog::Write("X", kRandom, kSecret, 65));
    EXPECT_FALSE(ZTlsKeyLog::Write(nullptr, kRandom, kSecret, 32));
    EXPECT_FALSE(ZTlsKeyLog::Write("X", nullptr, kSecret, 32));
    EXPECT_FALSE(ZTlsKeyLog::Write(longLabel.c_str(), kRandom, kSecret, 64));
    // Refused lines must not even create the file.
    EXPECT_FALSE(FileExists(folder.path));
    EXPECT_TRUE(ZTlsKeyLog::Write(fitting.c_str(), kRandom, kSecret, 64));
}

} // namespace
