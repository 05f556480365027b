// The wait protocol on one thread: completion, time-out, completion during
// set-up, cancellation before, during and after set-up, one token waking
// several coroutines, and the cancel scopes that bind tokens.
#include <gtest/gtest.h>

#include <vector>

#include "ZCancelScope.h"
#include "ZScheduler.h"
#include "ZTestSocket.h"
#include "ZTestSupport.h"
#include "ZTestWaits.h"

namespace {

using ztest::FdPair;

// One loop and scheduler; each test spawns coroutines and runs the loop
// until they are all done.
class ZAsyncWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZCancelToken::Create(&m_token), &m_token);
        // A byte written to b makes a readable; until then a wait on a has nothing to complete it.
        m_pair = ztest::StreamPair();
    }
    void TearDown() override {
        m_pair.Close();
        ZCancelToken::Release(m_token);
    }

    // Runs the loop until the last coroutine stops it.
    void RunAll() { m_loop.Run(); }

    ZEventLoop m_loop;
    // Holds the loop's address, so it is declared after the loop and destroyed before it.
    ZScheduler m_scheduler{&m_loop};
    ZCancelToken* m_token = nullptr;
    FdPair m_pair;
};

// The input and the outcome of one coroutine. It belongs to the test and must outlive the loop
// run, because RunJob works on it through a pointer.
struct Job {
    Job(ZEventLoop* l, int f, uint32_t timeout, ZCancelToken* t)
        : loop(l), fd(f), timeoutMs(timeout), token(t) {}

    ZEventLoop* loop;
    int fd;
    uint32_t timeoutMs;
    ZCancelToken* token; // bound through a scope when set
    ztest::WaitHooks hooks;
    int32_t result = 0;
    // Timers left on the loop right after the wait; 0 shows that the time-out timer did not
    // outlive it.
    uint32_t pendingTimersAfter = 0;
};

// The last coroutine to finish stops the loop.
void StopIfLast() {
    ZScheduler* scheduler = ZScheduler::Current();
    // The calling coroutine still counts as alive, so a count of 1 means that all the others have
    // finished.
    if (scheduler->GetAliveCount() == 1) scheduler->Loop()->Stop();
}

void RunJob(void* arg) {
    auto* j = static_cast<Job*>(arg);
    if (j->token) {
        // WaitReadable is not given the token; it finds it through the coroutine's binding, so the
        // scope has to enclose the whole wait.
        ZCancelScope scope(j->token);
        j->result = ztest::WaitReadable(j->loop, j->fd, j->timeoutMs, &j->hooks);
    } else {
        j->result = ztest::WaitReadable(j->loop, j->fd, j->timeoutMs, &j->hooks);
    }
    j->pendingTimersAfter = j->loop->PendingTimers();
    StopIfLast();
}

void WriteLater(void* user) {
    ztest::WriteByte(*static_cast<int*>(user));
}

void CancelNow(void* token) {
    ZCancelToken::Cancel(static_cast<ZCancelToken*>(token));
}

TEST_F(ZAsyncWaitTest, OutsideACoroutineTheWaitFailsAtOnce) {
    // Called from the test body itself, where there is no coroutine to suspend.
    EXPECT_EQ(ztest::WaitReadable(&m_loop, m_pair.a, 0), ztest::kWaitNotInCoroutine);
}

TEST_F(ZAsyncWaitTest, CompletionWakesTheWaiterAndCancelsItsTimer) {
    // The byte comes after 10 ms, far ahead of the 5000 ms time-out. The run therefore ends with
    // that timer still unfired, and a pending count of 0 means the wait cancelled it.
    Job job(&m_loop, m_pair.a, 5000, m_token);
    m_loop.AddTimer(10, WriteLater, &m_pair.b);
    ASSERT_TRUE(m_scheduler.Spawn(RunJob, &job, 0));
    RunAll();
    EXPECT_EQ(job.result, kZReadyReadable);
    EXPECT_TRUE(job.hooks.slept);
    EXPECT_EQ(job.pendingTimersAfter, 0u);
    EXPECT_EQ(m_loop.WatchCount(), 0u);
}

TEST_F(ZAsyncWaitTest, TimeOutWinsWhenNothingArrives) {
    Job job(&m_loop, m_pair.a, 20, m_token);
    ASSERT_TRUE(m_scheduler.Spawn(RunJob, &job, 0));
    RunAll();
    EXPECT_EQ(job.result, ztest::kWaitTimedOut);
    // The time-out path must also take the socket's watch off the loop.
    EXPECT_EQ(m_loop.WatchCount(), 0u);
}

// Completions and cancellations that land while the operation is still
// being set up: the operation must not sleep on a claimed wait, and a
// cancellation's wake-up must still find it after it suspends.
TEST_F(ZAsyncWaitTest, EventsDuringSetUp) {
    struct Case {
        const char* name;
        // Runs inside WaitReadable, before the coroutine suspends.
        void (*duringSetUp)(ZAsyncWait*, void*);
        int32_t result;
        bool slept;
    };
    const Case cases[] = {
        {"completes synchronously",
         [](ZAsyncWait* w, void*) {
             // Claiming comes before writing the result: only the side that wins the claim may
             // finish the wait, so a time-out or cancellation can no longer replace the 42.
             ASSERT_TRUE(ZAsyncWait::Claim(w));
             w->result = 42;
             ZAsyncWait::Wake(w); // on the coroutine itself: only recorded
         },
         42, false},
        {"cancelled before sleeping", [](ZAsyncWait*, void* t) { CancelNow(t); },
         ztest::kWaitCancelled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case cancels its token, so each case gets its own.
        ZCancelToken* token = nullptr;
        ZCancelToken::Create(&token);
        Job job(&m_loop, m_pair.a, 5000, token);
        job.hooks.duringSetUp = c.duringSetUp;
        job.hooks.user = token;
        ASSERT_TRUE(m_scheduler.Spawn(RunJob, &job, 0));
        RunAll();
        EXPECT_EQ(job.result, c.result);
        EXPECT_EQ(job.hooks.slept, c.slept);
        EXPECT_EQ(job.pendingTimersAfter, 0u);
        ZCancelToken::Release(token);
    }
}

// The token is already set when the wait begins, so the coroutine never suspends. A cancel during
// set-up differs: there the wait has begun, and it still sleeps until the wake-up arrives.
TEST_F(ZAsyncWaitTest, CancelledBeforeTheWaitFailsWithoutWaiting) {
    ZCancelToken::Cancel(m_token);
    Job job(&m_loop, m_pair.a, 5000, m_token);
    ASSERT_TRUE(m_scheduler.Spawn(RunJob, &job, 0));
    RunAll();
    EXPECT_EQ(job.result, ztest::kWaitCancelled);
    EXPECT_FALSE(job.hooks.slept);
}

TEST_F(ZAsyncWaitTest, CancelWhileSuspendedWinsOverTheTimer) {
    Job job(&m_loop, m_pair.a, 5000, m_token);
    // Fires on the loop while the coroutine sleeps, 4990 ms before its time-out would.
    m_loop.AddTimer(10, CancelNow, m_token);
    ASSERT_TRUE(m_scheduler.Spawn(RunJob, &job, 0));
    RunAll();
    EXPECT_EQ(job.result, ztest::kWaitCancelled);
    EXPECT_EQ(job.pendingTimersAfter, 0u);
}

// Without a bound token nothing is prepared and nothing can cancel.
TEST_F(ZAsyncWaitTest, UnboundWaitPreparesNoWakeTask) {
    struct Probe {
        ZEventLoop* loop;
        ZAsyncWait::Start start;
        // Both outputs start with values the test does not expect, a non-null pointer here and
        // kSetupFailed above, so the checks at the end prove that Begin wrote them.
        ZLoopTask* prepared = reinterpret_cast<ZLoopTask*>(1);
    } probe{&m_loop, ZAsyncWait::kSetupFailed};
    ASSERT_TRUE(m_scheduler.Spawn(
        [](void* arg) {
            auto* p = static_cast<Probe*>(arg);
            ZAsyncWait wait;
            p->start = ZAsyncWait::Begin(&wait, p->loop, &p->prepared);
            EXPECT_EQ(wait.scheduler, ZScheduler::Current());
            // Ends the wait without suspending; only what Begin reported matters here.
            ZAsyncWait::End(&wait, nullptr, false);
            StopIfLast();
        },
        &probe, 0));
    RunAll();
    EXPECT_EQ(probe.start, ZAsyncWait::kStarted);
    EXPECT_EQ(probe.prepared, nullptr);
}

TEST_F(ZAsyncWaitTest, OneCancelWakesEveryWaiterOfTheToken) {
    std::vector<FdPair> pairs(3);
    std::vector<Job> jobs;
    for (FdPair& p : pairs) {
        p = ztest::StreamPair();
        // The time-out is 0, and the test expects the cancel at 10 ms, not a time-out, to end
        // these waits.
        jobs.emplace_back(&m_loop, p.a, 0, m_token);
    }
    // Spawning starts only when the vector is complete: growing it moves the jobs, and each
    // coroutine keeps a pointer to its own.
    for (Job& j : jobs)
        ASSERT_TRUE(m_scheduler.Spawn(RunJob, &j, 0));
    m_loop.AddTimer(10, CancelNow, m_token);
    RunAll();
    for (Job& j : jobs)
        EXPECT_EQ(j.result, ztest::kWaitCancelled);
    for (FdPair& p : pairs)
        p.Close();
}

// Observe adds one entry to each list per call. NestedScopes calls it seven times: before any
// scope, in outer, inner and none, then back in inner, in outer, and after all of them.
struct ScopeProbe {
    ZCancelToken* outer;
    ZCancelToken* inner;
    std::vector<bool> cancelled;
    std::vector<void*> bound;
    std::vector<int32_t> outerRefs, innerRefs;
};

void Observe(ScopeProbe* p) {
    ZCoroutine* co = ZCoroutine::Current();
    p->cancelled.push_back(ZCoroutine::IsCancelled(co));
    p->bound.push_back(co->boundToken);
    p->outerRefs.push_back(p->outer->refCount.load());
    p->innerRefs.push_back(p->inner->refCount.load());
}

void NestedScopes(void* arg) {
    auto* p = static_cast<ScopeProbe*>(arg);
    Observe(p);
    {
        ZCancelScope outer(p->outer);
        Observe(p);
        {
            ZCancelScope inner(p->inner);
            Observe(p);
            {
                // Binds no token, so the coroutine counts as not cancelled even though the outer
                // token is.
                ZCancelScope none(nullptr);
                Observe(p);
            }
            Observe(p);
        }
        Observe(p);
    }
    Observe(p);
    StopIfLast();
}

// The outer token is cancelled: a null scope hides it, the inner scope
// binds its own, and every scope restores the binding it found.
TEST_F(ZAsyncWaitTest, NestedScopesRestoreBindingsAndReferences) {
    ZCancelToken* inner = nullptr;
    ZCancelToken::Create(&inner);
    // Cancelled before the coroutine starts, so the cancelled list shows exactly where this token
    // is the bound one.
    ZCancelToken::Cancel(m_token);
    ScopeProbe p;
    p.outer = m_token;
    p.inner = inner;
    ASSERT_TRUE(m_scheduler.Spawn(NestedScopes, &p, 0));
    RunAll();
    // True only at the second and sixth entries, where outer is bound; inside inner, the cancelled
    // outer token has no effect.
    EXPECT_EQ(p.cancelled, (std::vector<bool>{false, true, false, false, false, true, false}));
    std::vector<void*> bound{nullptr, m_token, inner, nullptr, inner, m_token, nullptr};
    EXPECT_EQ(p.bound, bound);
    // The creator holds one reference and a scope inside a coroutine adds two, making 3. The count
    // stays at 3 while a nested scope hides the token, and returns to 1 when its own scope ends.
    EXPECT_EQ(p.outerRefs, (std::vector<int32_t>{1, 3, 3, 3, 3, 3, 1}));
    EXPECT_EQ(p.innerRefs, (std::vector<int32_t>{1, 1, 3, 3, 3, 1, 1}));
    ZCancelToken::Release(inner);
}

TEST(ZCancelScope, OutsideACoroutineOnlyHoldsItsToken) {
    ZCancelToken* token = nullptr;
    ZCancelToken::Create(&token);
    {
        ZCancelScope scope(token);
        // The creator's reference plus the scope's: one fewer than inside a coroutine, as there is
        // nothing to bind the token to.
        EXPECT_EQ(token->refCount.load(), 2);
    }
    EXPECT_EQ(token->refCount.load(), 1);
    ZCancelToken::Release(token);
    // A scope with neither token nor coroutine must construct and destruct without touching
    // either.
    ZCancelScope none(nullptr);
}

} // namespace
