// Coroutines and the wait protocol across threads: a cancellation from
// another thread, a completion racing a cancellation, and loops on several
// threads switching fibers side by side. Built for the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZCancelScope.h"
#include "ZScheduler.h"
#include "ZTestSocket.h"
#include "ZTestSupport.h"
#include "ZTestWaits.h"

namespace {

using ztest::FdPair;

struct Racer {
    Racer(ZEventLoop* l, int f, ZCancelToken* t) : loop(l), fd(f), token(t) {}

    ZEventLoop* loop;
    int fd;
    ZCancelToken* token;
    std::atomic<bool> sleeping{false};
    ztest::WaitHooks hooks;
    int32_t result = 0;
};

void RaceBody(void* arg) {
    auto* r = static_cast<Racer*>(arg);
    r->hooks.duringSetUp = [](ZAsyncWait*, void* user) {
        static_cast<Racer*>(user)->sleeping = true;
    };
    r->hooks.user = r;
    {
        ZCancelScope scope(r->token);
        r->result = ztest::WaitReadable(r->loop, r->fd, 0, &r->hooks);
    }
    r->loop->Stop();
}

ZCancelToken* NewToken() {
    ZCancelToken* token = nullptr;
    ZCancelToken::Create(&token);
    return token;
}

// One coroutine waiting, under a token, for its socket to turn readable.
struct RaceRound {
    RaceRound() { EXPECT_TRUE(scheduler.Spawn(RaceBody, &racer, 0)); }
    ~RaceRound() {
        EXPECT_EQ(scheduler.GetAliveCount(), 0);
        ZCancelToken::Release(token);
        pair.Close();
    }

    ZEventLoop loop;
    ZScheduler scheduler{&loop};
    FdPair pair = ztest::StreamPair();
    ZCancelToken* token = NewToken();
    Racer racer{&loop, pair.a, token};
};

TEST(ZAsyncWaitThreads, CancelFromAnotherThreadWakesTheWaiter) {
    RaceRound round;
    std::thread canceller([&round] {
        while (!round.racer.sleeping)
            usleep(100);
        usleep(5000);
        ZCancelToken::Cancel(round.token);
    });
    round.loop.Run();
    canceller.join();
    EXPECT_EQ(round.racer.result, ztest::kWaitCancelled);
    EXPECT_EQ(round.racer.hooks.claimedBy, 0);
}

// The peer's byte and the cancellation arrive together: exactly one of
// them claims the wait, and the coroutine always wakes.
TEST(ZAsyncWaitThreads, CompletionAndCancellationClaimOnce) {
    for (int i = 0; i < 300; ++i) {
        RaceRound round;
        ZCancelToken::AddRef(round.token); // the racing thread's reference
        std::thread racer([&round, i] {
            while (!round.racer.sleeping)
                std::this_thread::yield();
            if (i % 2) ztest::WriteByte(round.pair.b);
            ZCancelToken::Cancel(round.token);
            if (i % 2 == 0) ztest::WriteByte(round.pair.b);
            ZCancelToken::Release(round.token);
        });
        round.loop.Run();
        racer.join();
        // A cancellation that wins always reads as cancelled; a completion
        // that wins reads as cancelled only when the token was set before
        // the coroutine looked.
        const Racer& r = round.racer;
        if (r.hooks.claimedBy == 0) {
            EXPECT_EQ(r.result, ztest::kWaitCancelled);
        } else {
            ASSERT_EQ(r.hooks.claimedBy, kZReadyReadable);
            EXPECT_TRUE(r.result == kZReadyReadable || r.result == ztest::kWaitCancelled);
        }
    }
}

// Two coroutines bounce a byte over a socket pair; several threads run
// such loops at once.
struct Bouncer {
    ZEventLoop* loop;
    int mine;
    int rounds;
    bool serves; // waits first, then answers
    int received;
};

void Bounce(void* arg) {
    auto* b = static_cast<Bouncer*>(arg);
    for (int i = 0; i < b->rounds; ++i) {
        if (!b->serves) ztest::WriteByte(b->mine);
        if (ztest::WaitReadable(b->loop, b->mine, 5000) != kZReadyReadable) return;
        b->received += ztest::ReadAll(b->mine);
        if (b->serves) ztest::WriteByte(b->mine);
    }
    ZScheduler* scheduler = ZScheduler::Current();
    if (scheduler->GetAliveCount() == 1) b->loop->Stop();
}

void RunBouncers(int* received) {
    ZEventLoop loop;
    ZScheduler scheduler(&loop);
    FdPair pairs[4];
    std::vector<Bouncer> bouncers;
    bouncers.reserve(8);
    for (FdPair& p : pairs) {
        p = ztest::StreamPair();
        bouncers.push_back(Bouncer{&loop, p.a, 100, false, 0});
        bouncers.push_back(Bouncer{&loop, p.b, 100, true, 0});
    }
    for (Bouncer& b : bouncers)
        scheduler.Spawn(Bounce, &b, 0);
    loop.Run();
    *received = 0;
    for (Bouncer& b : bouncers)
        *received += b.received;
    for (FdPair& p : pairs)
        p.Close();
}

TEST(ZCoroutineThreads, LoopsOnSeveralThreadsSwitchFibersSideBySide) {
    int received[4] = {};
    std::vector<std::thread> threads;
    for (int& r : received)
        threads.emplace_back(RunBouncers, &r);
    for (std::thread& t : threads)
        t.join();
    for (int r : received)
        EXPECT_EQ(r, 8 * 100);
}

} // namespace
