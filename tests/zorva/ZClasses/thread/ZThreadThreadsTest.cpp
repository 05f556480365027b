/*
 * Starts threads through the registry and checks what the returned id permits: joining with or
 * without a time limit, reading the exit code, and detaching. The entry functions receive small
 * integers in their pointer argument, so a join can prove that it fetched the right thread's
 * result. A successful join uses up the handle, while one that times out leaves it for another
 * try.
 */
#include "ZThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

int64_t Sleeper(void* arg) {
    ZThread::Sleep(uint32_t(reinterpret_cast<intptr_t>(arg)));
    return 42;
}

int64_t ReturnsArg(void* arg) {
    return reinterpret_cast<intptr_t>(arg);
}

TEST(ZThreadThreads, JoinWithTimeoutThenWithout) {
    uint32_t id = 0;
    ASSERT_TRUE(ZThread::Start(Sleeper, reinterpret_cast<void*>(200), &id));
    EXPECT_NE(0u, id);
    EXPECT_NE(ZThread::CurrentId(), id);
    // The sleeper runs for 200 ms, so a 10 ms join times out. It must leave the handle intact for
    // the unlimited join that follows.
    EXPECT_FALSE(ZThread::Join(id, 10));
    int64_t code = 0;
    EXPECT_TRUE(ZThread::Join(id, -1, &code));
    EXPECT_EQ(42, code);
    // Joined once: the handle is gone.
    EXPECT_FALSE(ZThread::Join(id, 0));
}

TEST(ZThreadThreads, JoinRefusesSelfAndUnknown) {
    // Without a time limit, a thread waiting for its own end would hang forever, so this has to be
    // refused at once.
    EXPECT_FALSE(ZThread::Join(ZThread::CurrentId(), -1));
    EXPECT_FALSE(ZThread::Join(0, 0));
    EXPECT_FALSE(ZThread::Join(0x7ffffff0u, 0));
    EXPECT_FALSE(ZThread::Start(nullptr, nullptr, nullptr));
}

// A thread's id is published before its entry runs.
std::atomic<uint32_t> gSeenId{0};
int64_t RecordsOwnId(void*) {
    gSeenId = ZThread::CurrentId();
    return 0;
}

TEST(ZThreadThreads, IdKnownToCallerMatchesThread) {
    uint32_t id = 0;
    ASSERT_TRUE(ZThread::Start(RecordsOwnId, nullptr, &id));
    ASSERT_TRUE(ZThread::Join(id, 5000));
    EXPECT_EQ(id, gSeenId.load());
}

TEST(ZThreadThreads, DetachedThreadCannotBeJoinedAndItsRecordIsReused) {
    uint32_t id = 0;
    ASSERT_TRUE(ZThread::Start(Sleeper, reinterpret_cast<void*>(30), &id));
    ZThread::Detach(id);
    EXPECT_FALSE(ZThread::Join(id, 0));
    int64_t code = 0;
    bool ended = false;
    // With no handle to join, the end can only be polled for. The sleeper needs 30 ms; the loop
    // gives up after about 10 s.
    for (int waited = 0; waited < 10000 && !ended; waited += 10) {
        ZThread::Sleep(10);
        ended = ZThread::ExitCode(id, &code);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(42, code);
    // Ended detached and joined threads leave their records for reuse, so
    // many short threads do not pile records up.
    int32_t before = ZThread::RegistrySize();
    for (int i = 0; i < 50; ++i) {
        uint32_t t = 0;
        ASSERT_TRUE(ZThread::Start(ReturnsArg, reinterpret_cast<void*>(intptr_t(i)), &t));
        // Joining before the next start means one freed record can serve all 50 threads in turn.
        ASSERT_TRUE(ZThread::Join(t, 5000, &code));
        EXPECT_EQ(i, code);
    }
    EXPECT_EQ(before, ZThread::RegistrySize());
}

TEST(ZThreadThreads, ManyThreadsStartAndJoinConcurrently) {
    std::vector<uint32_t> ids(16);
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(ZThread::Start(ReturnsArg, reinterpret_cast<void*>(intptr_t(i)), &ids[i]));
    for (size_t i = 0; i < ids.size(); ++i) {
        int64_t code = -1;
        ASSERT_TRUE(ZThread::Join(ids[i], -1, &code));
        EXPECT_EQ(int64_t(i), code);
    }
}

// Several threads start, join and detach at once through the one registry.
TEST(ZThreadThreads, RegistryUnderConcurrentUse) {
    std::vector<std::thread> drivers;
    std::atomic<int> failures{0};
    for (int d = 0; d < 4; ++d)
        drivers.emplace_back([&, d] {
            for (int i = 0; i < 40; ++i) {
                uint32_t id = 0;
                // Values differ between drivers, for example driver 2 in round 5 passes 2005, so a
                // join that returned another thread's code would be counted as a failure.
                intptr_t value = d * 1000 + i;
                if (!ZThread::Start(ReturnsArg, reinterpret_cast<void*>(value), &id)) {
                    ++failures;
                    continue;
                }
                if (i % 3 == 0) {
                    ZThread::Detach(id);
                    continue;
                }
                int64_t code = -1;
                if (!ZThread::Join(id, -1, &code) || code != value) ++failures;
            }
        });
    for (auto& t : drivers)
        t.join();
    EXPECT_EQ(0, failures.load());
}

} // namespace
