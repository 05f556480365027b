// Tasks, Run/Stop and watches of the event loop, on both poll backends.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZEventLoop.h"
#include "ZPoller.h"
#include "ZTestSocket.h"
#include "ZTestSupport.h"
#include "ZWakeupPair.h"

namespace {

using ztest::FdPair;

// Exercises the event loop mostly from a single thread, calling Iterate for one controlled round
// or Run until a task calls Stop. LoopOn picks the backend through an environment variable that is
// set only around construction, and the fixture builds a fresh loop that way for each test and
// backend. Tasks and watch callbacks get a void* to a small record on the test's stack and append
// to it, so the tests compare what ran and in which order. The last test leaves the fixture and
// checks the watch table against a std::set.
std::unique_ptr<ZEventLoop> LoopOn(ZPoller::Backend backend) {
    ztest::ScopedEnv env("ZORVA_IO_BACKEND", backend == ZPoller::kBackendList ? "select" : "iocp");
    return std::make_unique<ZEventLoop>();
}

class ZEventLoopTest : public ::testing::TestWithParam<ZPoller::Backend> {
protected:
    void SetUp() override {
        m_loop = LoopOn(GetParam());
        // Checked first, because a loop that quietly came up on the other backend would let the
        // whole suite pass while testing only one of them.
        ASSERT_TRUE(m_loop->HasPoller());
        ASSERT_TRUE(m_loop->HasWakePair());
        ASSERT_EQ(ZPoller::UsesEpoll(m_loop->Poller()), GetParam() != ZPoller::kBackendList);
    }
    std::unique_ptr<ZEventLoop> m_loop;
};

struct Log {
    std::vector<int> entries;
    ZEventLoop* loop = nullptr;
};

struct Step {
    Log* log;
    int value;
};

void Record(void* user) {
    auto* s = static_cast<Step*>(user);
    s->log->entries.push_back(s->value);
}

// Needs log->loop to be set; tests that use only Record can leave it null.
void RecordAndStop(void* user) {
    Record(user);
    static_cast<Step*>(user)->log->loop->Stop();
}

TEST_P(ZEventLoopTest, PostedTasksRunInOrderOnTheNextIteration) {
    Log log;
    Step a{&log, 1}, b{&log, 2};
    ZEventLoop::Post(m_loop.get(), Record, &a);
    ZEventLoop::Post(m_loop.get(), Record, &b);
    ZEventLoop::Post(m_loop.get(), nullptr, &a); // ignored
    ZEventLoop::PostTask(m_loop.get(), nullptr); // ignored
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(m_loop->Iterate());
    EXPECT_EQ(log.entries, (std::vector<int>{1, 2}));
}

// A task posted by a running task waits for the next iteration.
TEST_P(ZEventLoopTest, TaskPostedByATaskRunsNextIteration) {
    Log log;
    log.loop = m_loop.get();
    Step inner{&log, 2};
    // A lambda without captures gets a single pointer, so the running task's step and the one it
    // posts travel together.
    struct Outer {
        Step step;
        Step* inner;
    } outer{{&log, 1}, &inner};
    ZEventLoop::Post(
        m_loop.get(),
        [](void* user) {
            auto* o = static_cast<Outer*>(user);
            Record(&o->step);
            ZEventLoop::Post(o->step.log->loop, RecordAndStop, o->inner);
        },
        &outer);
    // If the queue were drained until empty, this one call would already log {1, 2}.
    m_loop->Iterate();
    EXPECT_EQ(log.entries, (std::vector<int>{1}));
    m_loop->Iterate(); // ends after the task: it stops the loop
    EXPECT_EQ(log.entries, (std::vector<int>{1, 2}));
}

TEST_P(ZEventLoopTest, NullLoopFreesThePreparedTask) {
    Log log;
    Step a{&log, 1};
    // PostTask takes over the prepared task even when there is no loop to queue it on, so the
    // caller must not free it.
    ZEventLoop::PostTask(nullptr, ZEventLoop::NewTask(Record, &a)); // freed: the leak check sees it
    EXPECT_EQ(ZEventLoop::NewTask(nullptr, &a), nullptr);
    ZEventLoop::FreeTask(nullptr);
    EXPECT_TRUE(log.entries.empty());
}

TEST_P(ZEventLoopTest, DestroyingTheLoopDropsQueuedTasksUncalled) {
    Log log;
    Step a{&log, 1};
    // Queues one task by each route, since the loop has to release both kinds when it is
    // destroyed.
    ZEventLoop::Post(m_loop.get(), Record, &a);
    ZEventLoop::PostTask(m_loop.get(), ZEventLoop::NewTask(Record, &a));
    m_loop.reset();
    EXPECT_TRUE(log.entries.empty());
}

TEST_P(ZEventLoopTest, StopBeforeRunReturnsAtOnceAndIsConsumed) {
    Log log;
    log.loop = m_loop.get();
    Step a{&log, 1};
    // A stop requested while nothing runs is remembered. The next Run uses it up and leaves the
    // queued task in place for the Run after that.
    m_loop->Stop();
    ZEventLoop::Post(m_loop.get(), RecordAndStop, &a);
    m_loop->Run(); // returns without iterating
    EXPECT_TRUE(log.entries.empty());
    m_loop->Run(); // the flag was cleared: this one runs the task
    EXPECT_EQ(log.entries, (std::vector<int>{1}));
}

TEST_P(ZEventLoopTest, RunInsideRunReturnsAtOnce) {
    struct Probe {
        ZEventLoop* loop;
        bool innerReturned = false;
        bool currentWasSet = false;
    } probe{m_loop.get()};
    ZEventLoop::Post(
        m_loop.get(),
        [](void* user) {
            auto* p = static_cast<Probe*>(user);
            p->currentWasSet = ZEventLoop::Current() == p->loop;
            // Stop comes only after this call, so a nested Run that really looped would hang here
            // instead of returning.
            p->loop->Run();
            p->innerReturned = true;
            p->loop->Stop();
        },
        &probe);
    m_loop->Run();
    EXPECT_TRUE(probe.innerReturned);
    EXPECT_TRUE(probe.currentWasSet);
    EXPECT_EQ(ZEventLoop::Current(), nullptr);
}

struct WatchHits {
    std::vector<int> fds;
    std::vector<int32_t> ready;
};

void OnReady(int32_t fd, int32_t ready, void* user) {
    auto* h = static_cast<WatchHits*>(user);
    h->fds.push_back(fd);
    h->ready.push_back(ready);
}

TEST_P(ZEventLoopTest, WatchCallbackGetsFdReadyBitsAndUser) {
    FdPair p = ztest::StreamPair();
    WatchHits hits;
    ASSERT_TRUE(m_loop->AddWatch(p.a, kZInterestRead, OnReady, &hits));
    // Writing to the peer makes p.a readable. The byte is never read, so p.a stays readable for
    // the rest of the test.
    ztest::WriteByte(p.b);
    EXPECT_TRUE(m_loop->Iterate());
    ASSERT_EQ(hits.fds, (std::vector<int>{p.a}));
    EXPECT_EQ(hits.ready[0], kZReadyReadable);
    // The new interest replaces the old one: p.a is still readable, yet only the writable bit may
    // be reported.
    ASSERT_TRUE(m_loop->ModifyWatch(p.a, kZInterestWrite));
    m_loop->Iterate();
    EXPECT_EQ(hits.ready.back(), kZReadyWritable);
    EXPECT_TRUE(m_loop->RemoveWatch(p.a));
    EXPECT_FALSE(m_loop->RemoveWatch(p.a));
    EXPECT_FALSE(m_loop->ModifyWatch(p.a, kZInterestRead));
    p.Close();
}

TEST_P(ZEventLoopTest, RefusedWatchesChangeNothing) {
    FdPair p = ztest::StreamPair();
    WatchHits hits;
    ASSERT_TRUE(m_loop->AddWatch(p.a, kZInterestRead, OnReady, &hits));
    struct Case {
        const char* name;
        int32_t fd;
        ZLoopWatchCallback callback;
    };
    const Case cases[] = {
        {"already watched", p.a, OnReady},
        {"negative fd", -1, OnReady},
        {"null callback", p.b, nullptr},
    };
    for (const Case& c : cases) {
        // Asks for write interest on purpose. Had the refused call for p.a changed the existing
        // watch, the event below would report writable instead of readable.
        EXPECT_FALSE(m_loop->AddWatch(c.fd, kZInterestWrite, c.callback, &hits)) << c.name;
        EXPECT_EQ(m_loop->WatchCount(), 1u) << c.name;
    }
    ztest::WriteByte(p.b);
    m_loop->Iterate();
    ASSERT_EQ(hits.ready.size(), 1u);
    EXPECT_EQ(hits.ready[0], kZReadyReadable); // the first interest stands
    p.Close();
}

struct Remover {
    ZEventLoop* loop;
    int x, y;
    std::vector<int> calls;
};

void RemoveOther(int32_t fd, int32_t, void* user) {
    auto* r = static_cast<Remover*>(user);
    r->calls.push_back(fd);
    // Whichever callback runs first takes the other watch away, so the result does not depend on
    // the order in which the backend reports the sockets.
    r->loop->RemoveWatch(fd == r->x ? r->y : r->x);
}

void RemoveSelf(int32_t fd, int32_t, void* user) {
    auto* r = static_cast<Remover*>(user);
    r->calls.push_back(fd);
    r->loop->RemoveWatch(fd);
}

// Both sockets are ready in one batch; whichever callback runs first
// removes the other, whose collected event must then be dropped. Both
// records are freed after the batch (the address sanitizer would see a
// use after free otherwise).
TEST_P(ZEventLoopTest, WatchRemovedDuringTheBatchIsNotDelivered) {
    FdPair x = ztest::StreamPair(), y = ztest::StreamPair();
    ztest::WriteByte(x.b);
    ztest::WriteByte(y.b);
    Remover r{m_loop.get(), x.a, y.a, {}};
    ASSERT_TRUE(m_loop->AddWatch(x.a, kZInterestRead, RemoveOther, &r));
    ASSERT_TRUE(m_loop->AddWatch(y.a, kZInterestRead, RemoveOther, &r));
    EXPECT_TRUE(m_loop->Iterate());
    EXPECT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(m_loop->WatchCount(), 1u);

    // The callback that ran removed the other watch, so the fd it logged is the one still in the
    // table.
    int left = r.calls[0];
    r.calls.clear();
    // Removed before it is added with the new callback, because AddWatch refuses an fd that is
    // already watched. Its byte is still unread, so the next round reports it again.
    ASSERT_TRUE(m_loop->RemoveWatch(left));
    ASSERT_TRUE(m_loop->AddWatch(left, kZInterestRead, RemoveSelf, &r));
    m_loop->Iterate();
    EXPECT_EQ(r.calls, (std::vector<int>{left}));
    EXPECT_EQ(m_loop->WatchCount(), 0u);
    x.Close();
    y.Close();
}

TEST_P(ZEventLoopTest, WatchTableGrowsAtTheNinthWatchAndKeepsEveryWatch) {
    std::vector<FdPair> pairs(9);
    WatchHits hits;
    for (size_t i = 0; i < pairs.size(); ++i) {
        pairs[i] = ztest::StreamPair();
        ASSERT_TRUE(m_loop->AddWatch(pairs[i].a, kZInterestRead, OnReady, &hits));
        // The table stays at most half full: eight watches fit in 16 slots, and the ninth (i = 8)
        // doubles it to 32.
        EXPECT_EQ(m_loop->WatchCapacity(), i < 8 ? 16u : 32u) << i;
    }
    for (FdPair& p : pairs)
        ztest::WriteByte(p.b);
    m_loop->Iterate();
    // Counted through a set, so the check is that each fd was reported, however often or in
    // whatever order.
    EXPECT_EQ(std::set<int>(hits.fds.begin(), hits.fds.end()).size(), pairs.size());
    for (FdPair& p : pairs) {
        // Looks each fd up once more: a watch lost while the table was rebuilt would make
        // ModifyWatch return false.
        EXPECT_TRUE(m_loop->ModifyWatch(p.a, kZInterestRead));
        p.Close();
    }
}

// The wake descriptor itself sits on fd 0: posts and Stop from another
// thread still interrupt the loop's wait.
TEST_P(ZEventLoopTest, WakePairOnDescriptorZeroStillWakesTheLoop) {
    int saved = dup(0);
    // A new descriptor gets the lowest free number, so closing 0 hands it to the loop built next;
    // the copy in saved lets the end of the test put it back.
    close(0);
    std::unique_ptr<ZEventLoop> loop = LoopOn(GetParam());
    ASSERT_TRUE(loop->HasWakePair());
    Log log;
    log.loop = loop.get();
    Step a{&log, 1};
    std::thread poster([&] {
        // Gives Run time to block in its wait, so that the post has to wake it. The expected log
        // is the same if the post comes first.
        usleep(20000);
        ZEventLoop::Post(loop.get(), RecordAndStop, &a);
    });
    loop->Run();
    poster.join();
    EXPECT_EQ(log.entries, (std::vector<int>{1}));
    std::thread stopper([&] {
        usleep(20000);
        loop->Stop();
    });
    loop->Run();
    stopper.join();
    // The loop must close its descriptors before 0 is restored. The other way round, dup2 would
    // replace a descriptor the loop still holds, and the loop would then close the restored one.
    loop.reset();
    dup2(saved, 0);
    close(saved);
}

INSTANTIATE_TEST_SUITE_P(Backends, ZEventLoopTest,
                         ::testing::Values(ZPoller::kBackendEpollOnly, ZPoller::kBackendList),
                         [](const ::testing::TestParamInfo<ZPoller::Backend>& p) {
                             // Becomes the suffix of the test name, so a failure shows which
                             // backend it came from.
                             return p.param == ZPoller::kBackendList ? "poll" : "epoll";
                         });

// The table's probing and backward-shift deletion against a set, with fd
// numbers chosen to collide. The list backend takes any number, so no real
// descriptors are needed.
TEST(ZEventLoopWatchTable, RandomAddRemoveMatchesASet) {
    std::unique_ptr<ZEventLoop> loop = LoopOn(ZPoller::kBackendList);
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    std::set<int32_t> model;
    auto noop = [](int32_t, int32_t, void*) {};
    for (int step = 0; step < 20000; ++step) {
        // Only 300 numbers, 1000 to 1299, over 20000 steps, so adding a present fd and removing an
        // absent one both come up often.
        int32_t fd = int32_t(rng() % 300) + 1000;
        if (rng() % 2) {
            // insert().second is true only for a number not yet in the set, just as AddWatch must
            // refuse an fd that is already watched.
            EXPECT_EQ(loop->AddWatch(fd, kZInterestRead, noop, nullptr), model.insert(fd).second);
        } else {
            EXPECT_EQ(loop->RemoveWatch(fd), model.erase(fd) == 1);
        }
        if (step % 1000 == 0) {
            // ModifyWatch serves as a lookup here, since it sets the interest the watch already
            // has. Sweeping the whole range finds entries that a deletion made unreachable, which
            // the count alone would not show.
            for (int32_t probe = 1000; probe < 1300; ++probe)
                ASSERT_EQ(loop->ModifyWatch(probe, kZInterestRead), model.count(probe) == 1);
        }
        ASSERT_EQ(loop->WatchCount(), model.size());
    }
}

} // namespace
