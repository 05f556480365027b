// The sync job's failure paths against scripted servers: a cancel during
// the fetch loop, FETCHes refused after three messages, a FETCH refused
// amid several in flight, small messages late after large ones, a refused
// UID SEARCH, a POP3 server without UIDL and a STAT reply without a number.
#include "EMAccount.h"
#include "EMJobTestSupport.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSyncJob.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using emtest::Str;

struct FaultSynced {
    bool ok = false;
    int32_t count = -1;
    std::string error, transcript;
    EMMessage messages[80];
};

class EMSyncFaultTest : public ::testing::Test {
protected:
    void SetUp() override { EMProtocol::RenewCancelToken(kEMJobSync); }

    FaultSynced Sync(const std::string& mode, int32_t capacity = 5,
                     const std::string& stalled = "") {
        std::string error;
        std::vector<std::string> args = {"{port}", mode};
        if (!stalled.empty()) args.push_back(stalled);
        EXPECT_TRUE(m_server.Start(
            emtest::PythonServer("sync-fault", "mail_sync_fault_server.py", args), &error))
            << error;
        EMAccount account =
            emtest::TestAccount("127.0.0.1", uint16_t(m_server.Port()), kEMSecurityPlain);
        if (mode.rfind("pop3", 0) == 0) account.recvProto = kEMRecvPop3;
        FaultSynced s;
        EMSyncState state;
        EMProtoTrace trace;
        ZString text;
        s.ok = EMProtocol::SyncAccount(account, nullptr, false, s.messages, capacity, &s.count,
                                       &trace, &text, nullptr, 0, nullptr, &state);
        s.error = Str(text);
        s.transcript = Str(trace.transcript);
        return s;
    }

    ztest::TestServer m_server;
};

// A cancel while the second FETCH waits: no LOGOUT, ok false, the first
// message kept and counted.
TEST_F(EMSyncFaultTest, CancelDuringFetchLoop) {
    // The cancel comes once the server holds the second FETCH (it says so
    // with a file), and a moment for the first answer to be read.
    const std::string stalled =
        ::testing::TempDir() + "ostrel-sync-stalled-" + std::to_string(getpid());
    std::remove(stalled.c_str());
    std::thread canceller([stalled] {
        for (int i = 0; i < 400 && !std::filesystem::exists(stalled); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EMProtocol::CancelJobs(kEMJobSync);
    });
    FaultSynced s = Sync("imap-stall", 5, stalled);
    std::remove(stalled.c_str());
    canceller.join();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "网络任务已取消");
    ASSERT_EQ(s.count, 1) << s.transcript;
    EXPECT_EQ(s.messages[0].imapUid, 15u);
    EXPECT_EQ(s.messages[0].imapUidValidity, 77u);
    EXPECT_EQ(s.transcript.find("LOGOUT"), std::string::npos) << s.transcript;
}

// Each refused FETCH is skipped and named; the job is not ok, since the
// refused messages did not arrive.
TEST_F(EMSyncFaultTest, FetchRefusedAfterThree) {
    FaultSynced s = Sync("imap-fetch-no");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "IMAP 有 2 封邮件未能收取，下次同步时再试 (UID 12: NO fetch failed; UID 11: "
                       "NO fetch failed): 本次应收 5 封，已完整收取并保存 3 封");
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(s.messages[2].imapUid, 13u);
    EXPECT_EQ(Str(s.messages[2].uid), "imap-uid-13");
    EXPECT_NE(s.transcript.find("LOGOUT"), std::string::npos);
}

// The server answers nothing before eight FETCHes are in, so a client that
// waited for each answer would time out. The sixth is refused: it is
// skipped and named, every other one arrives and is kept.
TEST_F(EMSyncFaultTest, FetchRefusedAmidSeveralInFlight) {
    FaultSynced s = Sync("imap-window", 80);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "IMAP 有 1 封邮件未能收取，下次同步时再试 (UID 85: NO fetch failed): "
                       "本次应收 80 封，已完整收取并保存 79 封");
    size_t fetches = 0;
    for (size_t at = s.transcript.find("C: A"); at != std::string::npos;
         at = s.transcript.find("C: A", at + 1))
        fetches += s.transcript.compare(at + 8, 10, "UID FETCH ") == 0;
    EXPECT_EQ(s.count, 79) << s.transcript;
    EXPECT_EQ(size_t(s.count), fetches - 1) << s.transcript;
    std::set<uint32_t> uids;
    for (int32_t i = 0; i < s.count; i++)
        uids.insert(s.messages[i].imapUid);
    EXPECT_EQ(uids.size(), size_t(s.count));
    EXPECT_EQ(uids.count(85), 0u); // the sixth newest
    EXPECT_EQ(uids.count(90), 1u);
    EXPECT_EQ(uids.count(84), 1u);
    EXPECT_NE(s.transcript.find(" NO fetch failed\nS: "), std::string::npos) << s.transcript;
    EXPECT_NE(s.transcript.find("LOGOUT"), std::string::npos);
}

// Twenty large messages, then a pause, then twenty small ones: while the
// server pauses, a read waits for far more than the small answers bring
// (as the large ones told), and gives way after its short hold instead of
// stalling until the time-out.
TEST_F(EMSyncFaultTest, SmallMessagesLateAfterLargeOnesArrive) {
    auto start = std::chrono::steady_clock::now();
    FaultSynced s = Sync("imap-sizes", 40);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6))
        << "a read waited out its time-out of 12 s";
    EXPECT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.count, 40) << s.transcript;
    std::set<uint32_t> uids;
    for (int32_t i = 0; i < s.count; i++) {
        uids.insert(s.messages[i].imapUid);
        EXPECT_EQ(Str(s.messages[i].subject),
                  "Fault " + std::to_string(s.messages[i].imapUid - 10));
    }
    EXPECT_EQ(uids.size(), 40u);
    EXPECT_EQ(*uids.begin(), 11u);
    EXPECT_EQ(Str(s.messages[39].subject), "Fault 1") << "the oldest comes last";
}

TEST_F(EMSyncFaultTest, SearchRefusedIsAnError) {
    FaultSynced s = Sync("imap-search-no");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "IMAP UID SEARCH 被拒绝: search not allowed");
    EXPECT_EQ(s.count, 0);
    EXPECT_NE(s.transcript.find("LOGOUT"), std::string::npos);
}

// Without UIDL, and here without TOP: the newest capacity messages, each
// keyed by a digest of its header block (taken from the RETR).
TEST_F(EMSyncFaultTest, Pop3WithoutUidl) {
    FaultSynced s = Sync("pop3-no-uidl", 3);
    ASSERT_TRUE(s.ok) << s.error << s.transcript;
    ASSERT_EQ(s.count, 3);
    std::set<std::string> keys;
    for (int32_t i = 0; i < 3; i++) {
        std::string uid = Str(s.messages[i].uid);
        EXPECT_EQ(uid.rfind("pop3-head-", 0), 0u) << uid;
        EXPECT_EQ(uid.size(), 42u) << uid;
        keys.insert(uid);
    }
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(Str(s.messages[2].subject), "Fault 3");
    EXPECT_EQ(s.transcript.find("RETR 2"), std::string::npos);
    EXPECT_NE(s.transcript.find("C: UIDL\nS: -ERR not supported\nC: TOP 5 0\nS: -ERR unknown\n"
                                "C: RETR 5\nS: +OK 114 octets (RETR 5)\nC: RETR 4\n"),
              std::string::npos)
        << s.transcript;
}

TEST_F(EMSyncFaultTest, Pop3StatWithoutNumber) {
    FaultSynced s = Sync("pop3-no-stat");
    EXPECT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.transcript.find("RETR"), std::string::npos);
    EXPECT_EQ(s.transcript.find("UIDL"), std::string::npos);
}

} // namespace
