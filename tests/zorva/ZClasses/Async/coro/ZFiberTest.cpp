// The fiber switch: round trips and nesting, the floating-point modes each
// stack keeps, stack sizing, and an overflow that stops on the guard page.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZFiber.h"

namespace {

// Checks stack switching by running small entry functions on fibers and looking at what they
// recorded once control is back on the thread. Each test turns the calling thread into a context
// with FromThread, creates fibers, and passes both through a user struct, because a fiber has to
// name itself and its target when it switches or exits. The helpers at the top read and write the
// two floating-point control registers, so a test can tell whose modes are loaded. Later tests
// look at how stacks are sized, cached and unmapped, and the last two let a child process run off
// the end of a stack.
uint32_t GetMxcsr() {
    uint32_t v;
    __asm__ volatile("stmxcsr %0" : "=m"(v));
    return v;
}
void SetMxcsr(uint32_t v) {
    __asm__ volatile("ldmxcsr %0" : : "m"(v));
}
uint16_t GetX87() {
    uint16_t v;
    __asm__ volatile("fnstcw %0" : "=m"(v));
    return v;
}
void SetX87(uint16_t v) {
    __asm__ volatile("fldcw %0" : : "m"(v));
}

// Rounding-control fields: MXCSR bits 13-14, x87 control bits 10-11.
constexpr uint32_t kMxcsrDefault = 0x1F80;
constexpr uint16_t kX87Default = 0x037F;
// The default has zero in the rounding field, so OR is enough to set it: mode 3 gives 0x1F80 |
// 0x6000 = 0x7F80.
uint32_t MxcsrRounding(uint32_t mode) {
    return kMxcsrDefault | mode << 13;
}
// Mode 3 gives 0x037F | 0x0C00 = 0x0F7F. The shift is done in int, hence the cast back to 16 bits.
uint16_t X87Rounding(uint16_t mode) {
    return uint16_t(kX87Default | mode << 10);
}

struct Ping {
    ZFiberContext* thread = nullptr;
    ZFiberContext* fiber = nullptr;
    int count = 0;
    bool currentWasFiber = false;
};

// Loops for good instead of returning: each switch in runs one round, and the test frees the fiber
// while it is parked inside Switch.
void PingEntry(void* user) {
    auto* p = static_cast<Ping*>(user);
    for (;;) {
        p->count++;
        p->currentWasFiber = ZFiber::Current() == p->fiber;
        ZFiber::Switch(p->fiber, p->thread);
    }
}

TEST(ZFiber, SwitchesThereAndBackAgain) {
    Ping p;
    p.thread = ZFiber::FromThread();
    p.fiber = ZFiber::Create(PingEntry, &p, 0);
    ASSERT_NE(p.fiber, nullptr);
    for (int i = 1; i <= 3; ++i) {
        ZFiber::Switch(p.thread, p.fiber);
        EXPECT_EQ(p.count, i);
        EXPECT_TRUE(p.currentWasFiber);
        EXPECT_EQ(p.thread->cameFrom, p.fiber);
    }
    EXPECT_EQ(ZFiber::Current(), nullptr);
    ZFiber::Switch(p.thread, p.thread); // nothing
    ZFiber::Switch(nullptr, p.fiber);   // nothing
    EXPECT_EQ(p.count, 3);
    ZFiber::Free(p.fiber);
    ZFiber::Free(p.thread);
}

struct Nest {
    ZFiberContext* thread;
    ZFiberContext* outer;
    // The context OuterEntry gets from FromThread while it runs on the outer fiber. InnerEntry
    // goes back through this one, not through outer.
    ZFiberContext* outerAsResumer;
    ZFiberContext* inner;
    std::string trace;
};

void InnerEntry(void* user) {
    auto* n = static_cast<Nest*>(user);
    n->trace += "i";
    ZFiber::Switch(n->inner, n->outerAsResumer);
    n->trace += "I";
    ZFiber::Exit(n->inner, n->outerAsResumer);
}

void OuterEntry(void* user) {
    auto* n = static_cast<Nest*>(user);
    // Has to be filled in before the switch into inner, since InnerEntry reads it to find its way
    // back.
    n->outerAsResumer = ZFiber::FromThread();
    n->inner = ZFiber::Create(InnerEntry, n, 0);
    n->trace += "o";
    ZFiber::Switch(n->outerAsResumer, n->inner);
    n->trace += "O";
    // Resumes inner after its "i"; it adds "I" and exits to this point, so the "!" comes last.
    ZFiber::Switch(n->outerAsResumer, n->inner);
    n->trace += "!";
    ZFiber::Exit(n->outer, n->thread);
}

TEST(ZFiber, FiberSwitchesIntoAnotherFiberAndBack) {
    Nest n{};
    n.thread = ZFiber::FromThread();
    n.outer = ZFiber::Create(OuterEntry, &n, 0);
    ZFiber::Switch(n.thread, n.outer);
    EXPECT_EQ(n.trace, "oiOI!");
    for (ZFiberContext* c : {n.inner, n.outerAsResumer, n.outer, n.thread})
        ZFiber::Free(c);
}

struct Modes {
    ZFiberContext* thread;
    ZFiberContext* fiber;
    uint32_t inheritedMxcsr = 0;
    uint16_t inheritedX87 = 0;
    uint32_t mxcsrAfterSwitch = 0;
    uint16_t x87AfterSwitch = 0;
};

void ModesEntry(void* user) {
    auto* m = static_cast<Modes*>(user);
    // Read before this fiber sets modes of its own, so the values are the ones it started with.
    m->inheritedMxcsr = GetMxcsr();
    m->inheritedX87 = GetX87();
    SetMxcsr(MxcsrRounding(2)); // up
    SetX87(X87Rounding(2));
    ZFiber::Switch(m->fiber, m->thread);
    m->mxcsrAfterSwitch = GetMxcsr();
    m->x87AfterSwitch = GetX87();
    ZFiber::Exit(m->fiber, m->thread);
}

TEST(ZFiber, EachStackKeepsItsFloatingPointModes) {
    Modes m{};
    m.thread = ZFiber::FromThread();
    SetMxcsr(MxcsrRounding(3)); // toward zero
    SetX87(X87Rounding(3));
    m.fiber = ZFiber::Create(ModesEntry, &m, 0); // starts with the creator's modes
    ZFiber::Switch(m.thread, m.fiber);
    // The mask drops the six low bits of MXCSR, the sticky exception flags, which ordinary
    // arithmetic may set; the control bits remain.
    EXPECT_EQ(m.inheritedMxcsr & 0xFFC0u, MxcsrRounding(3));
    EXPECT_EQ(m.inheritedX87, X87Rounding(3));
    EXPECT_EQ(GetMxcsr() & 0xFFC0u, MxcsrRounding(3));
    EXPECT_EQ(GetX87(), X87Rounding(3));
    // The thread now uses mode 1 and the parked fiber mode 2. If a switch left the registers
    // alone, the fiber would read 1 after it resumes, or the thread would read 2 when it gets
    // control back.
    SetMxcsr(MxcsrRounding(1)); // down, while the fiber is switched out
    SetX87(X87Rounding(1));
    ZFiber::Switch(m.thread, m.fiber);
    EXPECT_EQ(m.mxcsrAfterSwitch & 0xFFC0u, MxcsrRounding(2));
    EXPECT_EQ(m.x87AfterSwitch, X87Rounding(2));
    EXPECT_EQ(GetMxcsr() & 0xFFC0u, MxcsrRounding(1));
    EXPECT_EQ(GetX87(), X87Rounding(1));
    // The modes belong to the thread, so they are put back before other tests run on it with
    // directed rounding.
    SetMxcsr(kMxcsrDefault);
    SetX87(kX87Default);
    ZFiber::Free(m.fiber);
    ZFiber::Free(m.thread);
}

TEST(ZFiber, StacksAreAtLeastTheMinimumInWholePages) {
    const long page = sysconf(_SC_PAGESIZE);
    struct Case {
        uint32_t asked;
        uint64_t usable;
    };
    // Small requests are raised to the minimum and larger ones rounded up to whole pages: with
    // 4096-byte pages, 65537 becomes 69632, while 262144 is already whole and stays as it is.
    const Case cases[] = {
        {0, ZFiber::kMinStack},
        {1000, ZFiber::kMinStack},
        {ZFiber::kMinStack, ZFiber::kMinStack},
        {65536 + 1, 65536 + uint64_t(page)},
        {262144, 262144},
    };
    for (const Case& c : cases) {
        ZFiberContext* f = ZFiber::Create([](void*) {}, nullptr, c.asked);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->stackSize, c.usable) << c.asked;
        // Stacks grow downwards, so the guard page is the lowest one of the mapping and the usable
        // part starts one page above it.
        EXPECT_EQ(ZFiber::GuardPage(f), f->mapBase);
        EXPECT_EQ(static_cast<const char*>(f->stackBottom),
                  static_cast<const char*>(f->mapBase) + page);
        ZFiber::Free(f);
    }
    ZFiberContext* t = ZFiber::FromThread();
    EXPECT_EQ(ZFiber::GuardPage(t), nullptr);
    ZFiber::Free(t);
}

// A fiber that fills a deep frame with its number and checks it back.
struct Filler {
    ZFiberContext* thread;
    ZFiberContext* fiber;
    int number;
    bool intact;
};

// Kept out of line so that the 16 KiB array (4096 ints of 4 bytes) is a frame of its own on the
// fiber's stack; volatile keeps the compiler from dropping the stores and the reads.
__attribute__((noinline)) bool FillAndCheck(int number) {
    volatile int frame[4096];
    for (int i = 0; i < 4096; i++)
        frame[i] = number;
    for (int i = 0; i < 4096; i++)
        if (frame[i] != number) return false;
    return true;
}

void FillerEntry(void* user) {
    auto* f = static_cast<Filler*>(user);
    f->intact = FillAndCheck(f->number);
    ZFiber::Exit(f->fiber, f->thread);
}

TEST(ZFiber, FreedStacksAreReusedByTheNextFibersAndTheCacheStaysBounded) {
    constexpr uint32_t kSize = 0x28000; // a size no other test uses
    ZFiberContext* thread = ZFiber::FromThread();
    // The null argument does no harm because this fiber is never switched to; only its mapping
    // matters.
    ZFiberContext* first = ZFiber::Create(FillerEntry, nullptr, kSize);
    ASSERT_NE(first, nullptr);
    const void* firstMap = first->mapBase;
    ZFiber::Free(first);
    // At least one, not exactly one: stacks of other sizes may already be in the cache.
    ASSERT_GE(ZFiber::CachedStackCount(), 1);
    // In sequence: each runs on the stack the one before handed back.
    for (int i = 0; i < 50; i++) {
        Filler f{thread, nullptr, i, false};
        // Filled in after Create but before the switch, since FillerEntry reads f.fiber when it
        // exits.
        f.fiber = ZFiber::Create(FillerEntry, &f, kSize);
        ASSERT_NE(f.fiber, nullptr);
        EXPECT_EQ(f.fiber->mapBase, firstMap) << i;
        EXPECT_EQ(ZFiber::GuardPage(f.fiber), f.fiber->mapBase);
        ZFiber::Switch(thread, f.fiber);
        EXPECT_TRUE(f.intact) << i;
        ZFiber::Free(f.fiber);
    }
    // Many alive at once, then all freed: only a few stacks stay mapped.
    std::vector<ZFiberContext*> many;
    for (int i = 0; i < 3 * ZFiber::kCachedStacks; i++)
        many.push_back(ZFiber::Create(FillerEntry, nullptr, kSize));
    for (ZFiberContext* c : many)
        ZFiber::Free(c);
    EXPECT_EQ(ZFiber::CachedStackCount(), ZFiber::kCachedStacks);
    ZFiber::Free(thread);
}

TEST(ZFiber, AThreadsKeptStacksAreUnmappedWhenItEnds) {
    void* kept = nullptr;
    long page = sysconf(_SC_PAGESIZE);
    // A new thread starts with no kept stacks, so the count after one Free is exactly 1, and
    // joining it makes sure its cleanup has run.
    std::thread([&] {
        ZFiberContext* f = ZFiber::Create([](void*) {}, nullptr, 0);
        ASSERT_NE(f, nullptr);
        kept = f->mapBase;
        ZFiber::Free(f);
        ASSERT_EQ(ZFiber::CachedStackCount(), 1);
        unsigned char resident;
        // mincore asks about the mapping without touching the memory: 0 while the page is mapped,
        // -1 once it is not.
        EXPECT_EQ(mincore(kept, size_t(page), &resident), 0); // still mapped
    }).join();
    // A failed ASSERT in the lambda only leaves the lambda, so the outer test checks again that an
    // address was recorded.
    ASSERT_NE(kept, nullptr);
    unsigned char resident;
    EXPECT_EQ(mincore(kept, size_t(page), &resident), -1);
}

// The overflow test: the fault's address lies in the guard page.
const char* gGuardLow = nullptr;
const char* gGuardHigh = nullptr;

// Runs on the alternate stack, because the fiber's own has no room left for a handler frame. It
// calls just write and _exit, both allowed in a signal handler; status 7 is what the death tests
// wait for.
void OnSegv(int, siginfo_t* info, void*) {
    const char* at = static_cast<const char*>(info->si_addr);
    const char* text = at >= gGuardLow && at < gGuardHigh ? "guard page hit\n" : "other fault\n";
    ssize_t n = write(2, text, __builtin_strlen(text));
    (void)n;
    _exit(7);
}

// The addition after the inner call keeps a frame alive at each depth, and the volatile array
// makes it at least 512 bytes. The depth limit lies beyond 512,000,000 bytes of stack, so the
// guard page is reached long before it.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    return depth > 1000000 ? frame[0] : Recurse(depth + 1) + frame[0];
}

// `reused`: on a stack a freed fiber handed back.
[[noreturn]] void OverflowOnAFiber(bool reused) {
    static char altStack[65536];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnSegv;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &sa, nullptr);
    static ZFiberContext* thread = ZFiber::FromThread();
    const void* handedBack = nullptr;
    if (reused) {
        ZFiberContext* earlier = ZFiber::Create([](void*) {}, nullptr, ZFiber::kMinStack);
        handedBack = earlier->mapBase;
        ZFiber::Free(earlier);
    }
    ZFiberContext* fiber = ZFiber::Create([](void*) { Recurse(0); }, nullptr, ZFiber::kMinStack);
    // Without the same mapping the reuse case would prove nothing, so it ends with a status the
    // test does not accept.
    if (reused && fiber->mapBase != handedBack) _exit(3);
    gGuardLow = static_cast<const char*>(ZFiber::GuardPage(fiber));
    gGuardHigh = static_cast<const char*>(fiber->stackBottom);
    ZFiber::Switch(thread, fiber);
    // Reached only if the recursion came back without a fault; status 0 then fails the test.
    _exit(0);
}

TEST(ZFiberDeathTest, OverflowStopsOnTheGuardPage) {
    // EXPECT_EXIT runs the call in a child process, so the signal handler and the _exit do not
    // touch the test runner.
    EXPECT_EXIT(OverflowOnAFiber(false), ::testing::ExitedWithCode(7), "guard page hit");
}

TEST(ZFiberDeathTest, OverflowOnAReusedStackStopsOnTheGuardPage) {
    EXPECT_EXIT(OverflowOnAFiber(true), ::testing::ExitedWithCode(7), "guard page hit");
}

} // namespace
