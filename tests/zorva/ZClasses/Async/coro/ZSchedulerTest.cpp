// The scheduler: deferred start, reaping, stacks kept for later
// coroutines, the current scheduler, and destruction with coroutines still
// alive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZCoroutine.h"
#include "ZEventLoop.h"
#include "ZScheduler.h"
#include "ZTestCapture.h"

namespace {

struct Seen {
    int runs = 0;
    ZScheduler* current = nullptr;
    ZEventLoop* loop = nullptr;
    ZCoroutine* self = nullptr;
};

void RunOnce(void* arg) {
    auto* s = static_cast<Seen*>(arg);
    s->runs++;
    s->current = ZScheduler::Current();
}

TEST(ZScheduler, SpawnedCoroutineStartsWhenTheLoopRunsItsTasks) {
    ZEventLoop loop;
    ZScheduler scheduler(&loop);
    Seen seen;
    ASSERT_TRUE(scheduler.Spawn(RunOnce, &seen, 0));
    EXPECT_EQ(seen.runs, 0);
    EXPECT_EQ(scheduler.GetAliveCount(), 1);
    ZEventLoop::Post(
        &loop, [](void* l) { static_cast<ZEventLoop*>(l)->Stop(); }, &loop);
    loop.Run();
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.current, &scheduler);
    // Finished without suspending: counted at once, reaped later.
    EXPECT_EQ(scheduler.GetAliveCount(), 0);
    EXPECT_EQ(ZScheduler::Current(), nullptr);
}

TEST(ZScheduler, SpawnRefusesMissingLoopOrFunction) {
    ZEventLoop loop;
    ZScheduler scheduler(&loop);
    ZScheduler orphan(nullptr);
    Seen seen;
    EXPECT_FALSE(scheduler.Spawn(nullptr, &seen, 0));
    EXPECT_FALSE(orphan.Spawn(RunOnce, &seen, 0));
    EXPECT_EQ(scheduler.GetAliveCount(), 0);
    EXPECT_EQ(orphan.GetAliveCount(), 0);
}

// Fills most of its stack, suspends once (resumed by a loop task), and
// checks that what it wrote survived the switch.
struct Deep {
    uint32_t stackSize = 0;
    int finished = 0;
    int intact = 0;
    int* running = nullptr;
    ZEventLoop* loop = nullptr;
};

void ResumeLater(void* co) {
    ZCoroutine::Resume(static_cast<ZCoroutine*>(co));
}

void FillStack(void* arg) {
    auto* d = static_cast<Deep*>(arg);
    size_t used = d->stackSize - 32 * 1024;
    auto* area = static_cast<unsigned char*>(__builtin_alloca(used));
    memset(area, 0x5a, used);
    ZEventLoop::Post(d->loop, ResumeLater, ZCoroutine::Current());
    ZCoroutine::Suspend();
    bool same = area[0] == 0x5a && area[used / 2] == 0x5a && area[used - 1] == 0x5a;
    d->intact += same ? 1 : 0;
    d->finished++;
    if (--*d->running == 0) d->loop->Stop();
}

// Generations of coroutines, each starting after the last has finished, so
// that they run on the stacks their predecessors left: a larger stack size
// after smaller ones must still get all of it (else the fill faults on the
// guard page), and more coroutines than the scheduler keeps stacks for.
TEST(ZScheduler, CoroutinesOnStacksOfFinishedOnesGetTheirWholeStack) {
    struct Generation {
        uint32_t stackSize;
        int count;
    };
    const Generation generations[] = {{64 * 1024, 4},
                                      {64 * 1024, 4},
                                      {256 * 1024, 3},
                                      {64 * 1024, 2},
                                      {256 * 1024, 5},
                                      {64 * 1024, ZScheduler::kMaxSpareStacks + 8},
                                      {64 * 1024, ZScheduler::kMaxSpareStacks + 8}};
    ZEventLoop loop;
    ZScheduler scheduler(&loop);
    for (const Generation& g : generations) {
        SCOPED_TRACE(testing::Message() << g.count << " x " << g.stackSize);
        int running = g.count;
        Deep deep{g.stackSize, 0, 0, &running, &loop};
        for (int i = 0; i < g.count; i++)
            ASSERT_TRUE(scheduler.Spawn(FillStack, &deep, g.stackSize));
        loop.Run();
        EXPECT_EQ(deep.finished, g.count);
        EXPECT_EQ(deep.intact, g.count);
        EXPECT_EQ(scheduler.GetAliveCount(), 0);
    }
}

TEST(ZScheduler, SetCurrentReturnsThePrevious) {
    ZEventLoop loop;
    ZScheduler a(&loop), b(&loop);
    EXPECT_EQ(ZScheduler::SetCurrent(&a), nullptr);
    EXPECT_EQ(ZScheduler::Current(), &a);
    EXPECT_EQ(ZScheduler::SetCurrent(&b), &a);
    EXPECT_EQ(ZScheduler::SetCurrent(nullptr), &b);
}

void SuspendForever(void* arg) {
    auto* s = static_cast<Seen*>(arg);
    s->self = ZCoroutine::Current();
    s->runs++;
    s->loop->Stop();
    ZCoroutine::Suspend();
    s->runs++; // never reached
}

// The coroutine stays suspended: its record and stack are leaked on
// purpose, so it is kept reachable here for the leak checker.
Seen gLeaked;

TEST(ZScheduler, DestroyedWithALiveCoroutineWarnsOnceAndLeaksIt) {
    auto* loop = new ZEventLoop;
    gLeaked.loop = loop;
    ztest::OutputCapture capture; // warnings go to standard output
    {
        ZScheduler scheduler(loop);
        ASSERT_TRUE(scheduler.Spawn(SuspendForever, &gLeaked, 0));
        loop->Run();
        EXPECT_EQ(scheduler.GetAliveCount(), 1);
    }
    std::string out = capture.Out();
    delete loop;
    EXPECT_EQ(gLeaked.runs, 1);
    const std::string warning = "析构时还有 1 个协程没跑完 (alive=1), 不回收, 各自的栈一起漏掉; "
                                "析构前应先取消它们并继续驱动 loop, 直到 GetAliveCount() == 0";
    size_t at = out.find(warning);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(warning, at + 1), std::string::npos);
    EXPECT_NE(out.find("[W][ZScheduler]"), std::string::npos) << out;
}

// Spawned but never started when the scheduler goes: the start task finds
// the scheduler gone and drops the coroutine without running it.
TEST(ZScheduler, UnstartedCoroutinesOfADestroyedSchedulerNeverRun) {
    ZEventLoop loop;
    Seen seen;
    ztest::OutputCapture capture;
    {
        ZScheduler scheduler(&loop);
        ASSERT_TRUE(scheduler.Spawn(RunOnce, &seen, 0));
    }
    capture.Restore();
    ZEventLoop::Post(
        &loop, [](void* l) { static_cast<ZEventLoop*>(l)->Stop(); }, &loop);
    loop.Run();
    EXPECT_EQ(seen.runs, 0);
}

} // namespace
