// The loop's cross-thread entries under contention: Post from several
// threads, Stop from another thread, PostTaskIfAlive against loops that are
// being destroyed. Built for the thread sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZEventLoop.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPostsPerThread = 2000;

struct Sink {
    ZEventLoop* loop;
    std::vector<std::vector<int>> seen{kThreads};
    int total = 0;
};

struct Item {
    Sink* sink;
    int thread;
    int sequence;
};

void Consume(void* user) {
    std::unique_ptr<Item> item(static_cast<Item*>(user));
    item->sink->seen[size_t(item->thread)].push_back(item->sequence);
    if (++item->sink->total == kThreads * kPostsPerThread) item->sink->loop->Stop();
}

TEST(ZEventLoopThreads, PostsFromManyThreadsAllRunInPerThreadOrder) {
    ZEventLoop loop;
    Sink sink{&loop};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPostsPerThread; ++i)
                ZEventLoop::Post(&loop, Consume, new Item{&sink, t, i});
        });
    loop.Run();
    for (std::thread& p : posters)
        p.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(sink.seen[size_t(t)].size(), size_t(kPostsPerThread));
        for (int i = 0; i < kPostsPerThread; ++i)
            ASSERT_EQ(sink.seen[size_t(t)][size_t(i)], i);
    }
}

TEST(ZEventLoopThreads, StopFromAnotherThreadEndsAnEndlessWait) {
    ZEventLoop loop;
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        usleep(20000);
        loop.Stop();
    });
    loop.Run(); // no timers, no watches: only the wake pair can end the wait
    returned = true;
    stopper.join();
    EXPECT_TRUE(returned);
}

// Each post finds the queue empty and the loop asleep with nothing else to
// end its wait: every one of them must wake it.
TEST(ZEventLoopThreads, EachPostToAnEmptyQueueWakesTheSleepingLoop) {
    constexpr int kRounds = 500;
    struct PingPong {
        ZEventLoop* loop;
        std::atomic<int> ran{0};
    } state{nullptr};
    ZEventLoop loop;
    state.loop = &loop;
    auto consume = [](void* user) {
        auto* p = static_cast<PingPong*>(user);
        if (p->ran.fetch_add(1) + 1 == kRounds) p->loop->Stop();
    };
    std::thread poster([&] {
        for (int i = 0; i < kRounds; ++i) {
            ZEventLoop::Post(&loop, consume, &state);
            while (state.ran.load() <= i)
                usleep(50);
            if (i % 7 == 0) usleep(300); // now and then well into the wait
        }
    });
    loop.Run();
    poster.join();
    EXPECT_EQ(state.ran.load(), kRounds);
}

std::atomic<int> gRan{0};

void CountRun(void*) {
    gRan.fetch_add(1);
}

TEST(ZEventLoopThreads, PostTaskIfAliveRefusesDestroyedLoops) {
    auto* loop = new ZEventLoop;
    ZLoopTask* task = ZEventLoop::NewTask(CountRun, nullptr);
    ASSERT_TRUE(ZEventLoop::PostTaskIfAlive(loop, task));
    delete loop; // drops the queued task uncalled
    ZLoopTask* mine = ZEventLoop::NewTask(CountRun, nullptr);
    EXPECT_FALSE(ZEventLoop::PostTaskIfAlive(loop, mine));
    EXPECT_FALSE(ZEventLoop::PostTaskIfAlive(nullptr, mine));
    ZEventLoop::FreeTask(mine); // still ours
}

// Owners build, run and destroy loops in a tight cycle while posters aim
// at whichever loop was last published. Every task is run, dropped with
// its loop, or handed back and freed: the sanitizers see no leak, race or
// use after free.
TEST(ZEventLoopThreads, PostTaskIfAliveRacesLoopDestruction) {
    std::atomic<ZEventLoop*> published{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    gRan = 0;
    std::thread owner([&] {
        for (int round = 0; round < 300; ++round) {
            auto* loop = new ZEventLoop;
            published.store(loop);
            ZEventLoop::Post(
                loop, [](void* l) { static_cast<ZEventLoop*>(l)->Stop(); }, loop);
            loop->Run();
            published.store(nullptr);
            delete loop;
        }
        done = true;
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([&] {
            while (!done) {
                ZLoopTask* task = ZEventLoop::NewTask(CountRun, nullptr);
                if (ZEventLoop::PostTaskIfAlive(published.load(), task))
                    accepted.fetch_add(1);
                else
                    ZEventLoop::FreeTask(task);
            }
        });
    owner.join();
    for (std::thread& p : posters)
        p.join();
    EXPECT_LE(gRan.load(), accepted.load());
}

} // namespace
