// The frame's cancellation across threads: a token cancelled before a job
// starts, a cancel that reaches a read stalled on a silent server, and one
// job kind cancelled while another keeps running.
#include "EMJobTestSupport.h"
#include "EMMailChannel.h"
#include "EMNetworkError.h"
#include "ZIMAPClient.h"
#include "ZTestSocket.h"
#include "ZTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Connects to a listener that never answers and waits for a greeting;
// *error gets what the job would show.
void StalledRead(EMJobContext& context, int port, std::atomic<int>* state, uint32_t timeoutMs) {
    // The 2 asks for a plain connection, so no TLS handshake has to get past the silent listener.
    EMAccount account = emtest::TestAccount("127.0.0.1", uint16_t(port), 2);
    EMMailChannel channel(context.loop);
    ZString transcript;
    // On a failed connect ASSERT_TRUE leaves only this helper and state stays 0, so a test waiting
    // for 1 goes on only when WaitFor gives up.
    ASSERT_TRUE(
        channel.ConnectPlain(account, "127.0.0.1", uint16_t(port), transcript, &context.error));
    ZIMAPClient engine;
    // 1 means connected and about to read, not yet blocked in the read; 2 is stored only after the
    // read has returned.
    state->store(1);
    int32_t result = channel.ReadImapReply(engine, transcript, timeoutMs, true);
    EXPECT_EQ(result, EMMailChannel::kReaderFailed);
    // Code 7 is passed whatever ended the read. A cancelled job turns it into the cancel text and
    // a timeout leaves the code=7 text, so the error tells the tests which of the two happened.
    EMProtocol::FormatNetworkError(7, "127.0.0.1", uint16_t(port), &context.error);
    state->store(2);
}

// Polls up to 500 times, 10 ms apart, so about 5 seconds, then returns without reporting a
// timeout; callers still have to check the outcome.
void WaitFor(const std::atomic<int>& state, int value) {
    for (int i = 0; i < 500 && state.load() < value; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(EMJobFrameThreads, CancelledBeforeStartUntilRenewed) {
    // A cancel sticks to the kind even with no job running, so the next sync job is refused before
    // its body until the token is renewed.
    EMProtocol::CancelJobs(kEMJobSync);
    emtest::JobResult cancelled = emtest::RunJob(kEMJobSync, [](EMJobContext& c) { c.ok = true; });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_FALSE(cancelled.bodyRan);
    EXPECT_EQ(cancelled.error, "网络任务已取消");
    // Other kinds are untouched by it.
    EXPECT_TRUE(emtest::RunJob(kEMJobSend, [](EMJobContext& c) { c.ok = true; }).ok);
    EMProtocol::RenewCancelToken(kEMJobSync);
    emtest::JobResult renewed = emtest::RunJob(kEMJobSync, [](EMJobContext& c) { c.ok = true; });
    EXPECT_TRUE(renewed.ok);
    EXPECT_TRUE(renewed.error.empty());
}

TEST(EMJobFrameThreads, NetworkAndAllCancelTheirKinds) {
    EMProtocol::CancelNetworkJobs();
    for (int32_t kind : {kEMJobSync, kEMJobSend, kEMJobAction, kEMJobAppend})
        EXPECT_FALSE(emtest::RunJob(kind, [](EMJobContext& c) { c.ok = true; }).bodyRan) << kind;
    EXPECT_TRUE(emtest::RunJob(kEMJobTest, [](EMJobContext& c) { c.ok = true; }).ok);
    EMProtocol::CancelAllJobs();
    EXPECT_FALSE(emtest::RunJob(kEMJobTest, [](EMJobContext& c) { c.ok = true; }).bodyRan);
    // Neither renewal is enough alone: the loop below passes only if the two together revive every
    // kind stopped above.
    EMProtocol::RenewNetworkCancelToken();
    EMProtocol::RenewTestCancelToken();
    for (int32_t kind = 0; kind < kEMJobKindCount; kind++)
        EXPECT_TRUE(emtest::RunJob(kind, [](EMJobContext& c) { c.ok = true; }).ok) << kind;
}

TEST(EMJobFrameThreads, CancelEndsStalledReadAndSparesOtherKinds) {
    ztest::Listener silent;
    std::string error;
    ASSERT_TRUE(silent.Listen(&error)) << error;
    EMProtocol::RenewCancelToken(kEMJobSync);
    EMProtocol::RenewCancelToken(kEMJobSend);
    std::atomic<int> syncState{0}, sendState{0};
    emtest::JobResult syncResult, sendResult;
    // Plain integers suffice: syncEnded is written by the sync thread and read only after its
    // join.
    int64_t cancelledAt = 0, syncEnded = 0;
    std::thread sync([&] {
        syncResult = emtest::RunJob(
            kEMJobSync, [&](EMJobContext& c) { StalledRead(c, silent.Port(), &syncState, 20000); });
        syncEnded = ZTime::NowMs();
    });
    std::thread send([&] {
        sendResult = emtest::RunJob(
            kEMJobSend, [&](EMJobContext& c) { StalledRead(c, silent.Port(), &sendState, 20000); });
    });
    WaitFor(syncState, 1);
    WaitFor(sendState, 1);
    // State 1 is stored just before the read, so this pause gives both jobs time to block in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancelledAt = ZTime::NowMs();
    EMProtocol::CancelJobs(kEMJobSync);
    sync.join();
    // The read's own timeout is 20 seconds, so an end within 2 seconds comes from the cancel.
    EXPECT_LT(syncEnded - cancelledAt, 2000);
    EXPECT_EQ(syncResult.error, "网络任务已取消");
    // The send job still waits on its own token.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sendState.load(), 1);
    EMProtocol::CancelJobs(kEMJobSend);
    send.join();
    EXPECT_EQ(sendState.load(), 2);
    EXPECT_EQ(sendResult.error, "网络任务已取消");
    EMProtocol::RenewCancelToken(kEMJobSync);
    EMProtocol::RenewCancelToken(kEMJobSend);
}

TEST(EMJobFrameThreads, RenewDoesNotReachARunningJob) {
    ztest::Listener silent;
    std::string error;
    ASSERT_TRUE(silent.Listen(&error)) << error;
    EMProtocol::RenewCancelToken(kEMJobAction);
    std::atomic<int> state{0};
    emtest::JobResult result;
    std::thread job([&] {
        result = emtest::RunJob(
            kEMJobAction, [&](EMJobContext& c) { StalledRead(c, silent.Port(), &state, 600); });
    });
    WaitFor(state, 1);
    EMProtocol::RenewCancelToken(kEMJobAction);
    // The job keeps the token it started with, so its read runs to the 600 ms timeout and reports
    // code=7.
    EMProtocol::CancelJobs(kEMJobAction); // the fresh token, not the job's
    job.join();
    EXPECT_EQ(result.error,
              "无法连接到服务器 127.0.0.1:" + std::to_string(silent.Port()) + " (code=7)");
    EMProtocol::RenewCancelToken(kEMJobAction);
}

} // namespace
