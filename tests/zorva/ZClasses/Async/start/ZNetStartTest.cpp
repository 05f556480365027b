// The start table: this layer's rows are built in rank order before main,
// misordered rows are refused, and at exit the steps run in reverse, the
// loops' exit hooks among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "ZEventLoop.h"
#include "ZNetStartTable.h"
#include "ZProcessStart.h"
#include "ZSysClock.h"

namespace {

TEST(ZNetStart, ThisLayersRowsAreBuiltInRankOrder) {
    ASSERT_GE(ZNetStartTable::RowCount(), 3);
    EXPECT_EQ(ZNetStartTable::RowAt(0)->rank, kZStartLoopLock);
    EXPECT_EQ(ZNetStartTable::RowAt(1)->rank, kZStartLoopExitHooks);
    EXPECT_EQ(ZNetStartTable::RowAt(2)->rank, kZStartProcessTime);
    for (int32_t i = 1; i < ZNetStartTable::RowCount(); ++i)
        EXPECT_LT(ZNetStartTable::RowAt(i - 1)->rank, ZNetStartTable::RowAt(i)->rank);
    EXPECT_EQ(ZNetStartTable::RowAt(-1), nullptr);
    EXPECT_EQ(ZNetStartTable::RowAt(ZNetStartTable::RowCount()), nullptr);
}

TEST(ZNetStart, ProcessStartTimeIsRecordedBeforeMain) {
    int64_t start = ZProcessStartNs();
    EXPECT_GT(start, 0);
    EXPECT_LE(start, ZSysMonotonicNs());
}

int gBuilt = 0;

void CountBuild() {
    gBuilt++;
}

TEST(ZNetStart, RowsOutOfRankOrderAreRefusedUnbuilt) {
    static const ZNetStartRow kBelow[] = {{kZStartLoopLock, "below", CountBuild, nullptr}};
    static const ZNetStartRow kUnordered[] = {{950, "b", CountBuild, nullptr},
                                              {940, "a", CountBuild, nullptr}};
    int32_t before = ZNetStartTable::RowCount();
    EXPECT_FALSE(ZNetStartTable::Run(kBelow, 1));
    EXPECT_FALSE(ZNetStartTable::Run(kUnordered, 2));
    EXPECT_FALSE(ZNetStartTable::Run(nullptr, 1));
    EXPECT_FALSE(ZNetStartTable::Run(kBelow, 0));
    EXPECT_EQ(gBuilt, 0);
    EXPECT_EQ(ZNetStartTable::RowCount(), before);
}

void Say(const char* text) {
    ssize_t n = write(2, text, 1);
    (void)n;
}

void SayA() {
    Say("A");
}
void SayB() {
    Say("B");
}
void Say1() {
    Say("1");
}
void Say2() {
    Say("2");
}
void Say3() {
    Say("3");
}
void Say4() {
    Say("4");
}
void Say5() {
    Say("5");
}

[[noreturn]] void AddRowsAndHooksThenExit() {
    static const ZNetStartRow kLater[] = {
        {910, "first later row", nullptr, SayA},
        {920, "second later row", nullptr, SayB},
    };
    if (!ZNetStartTable::Run(kLater, 2)) _exit(3);
    ZEventLoop::AddExitHook(Say1);
    ZEventLoop::AddExitHook(Say2);
    ZEventLoop::AddExitHook(Say3);
    ZEventLoop::AddExitHook(Say3);
    ZEventLoop::AddExitHook(nullptr);
    ZEventLoop::AddExitHook(Say4);
    ZEventLoop::AddExitHook(Say5);
    exit(0);
}

// At exit: the later layer's steps last first, then the loops' exit hooks in
// registration order (a repeat and a fifth hook are dropped).
TEST(ZNetStartDeathTest, ExitStepsRunInReverseAndCallTheHooks) {
    EXPECT_EXIT(AddRowsAndHooksThenExit(), ::testing::ExitedWithCode(0), "^BA1234$");
}

} // namespace
