// Timers on a fake clock: stale and recycled ids, callbacks that cancel and
// add, equal due times, and a random model run against a sorted reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "ZEventLoop.h"
#include "ZEventLoopTestPeer.h"
#include "ZLoopClock.h"
#include "ZSysClock.h"

namespace {

using Peer = ZEventLoopTestPeer;

// The time the loop under test sees. It moves only when a test changes it, so due times can be
// checked to the exact millisecond.
uint64_t gFakeNow = 0;

uint64_t FakeClock() {
    return gFakeNow;
}

struct Fired {
    std::vector<uint64_t> order; // the user values, in firing order
};

struct Mark {
    Fired* fired;
    uint64_t value;
};

void OnFire(void* user) {
    auto* m = static_cast<Mark*>(user);
    m->fired->order.push_back(m->value);
}

class ZLoopTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFakeNow = 1000;
        // The clock is swapped before the loop is built, so a time read during construction is
        // already the fake one.
        ZLoopSetClock(FakeClock);
        m_loop = std::make_unique<ZEventLoop>();
    }
    void TearDown() override {
        m_loop.reset();
        ZLoopSetClock(nullptr);
    }
    // Moves the clock on, runs one timer pass and checks the heap after it. Returns whether the
    // pass fired a timer.
    bool Fire(uint64_t advanceMs) {
        gFakeNow += advanceMs;
        bool fired = Peer::RunDueTimers(m_loop.get());
        EXPECT_TRUE(Peer::Consistent(m_loop.get()));
        return fired;
    }

    std::unique_ptr<ZEventLoop> m_loop;
    Fired m_fired;
};

TEST_F(ZLoopTimerTest, StaleIdsAreRefusedAndLeaveNewTimersPending) {
    Mark m{&m_fired, 1};
    uint64_t firedId = m_loop->AddTimer(0, OnFire, &m);
    ASSERT_NE(firedId, 0u);
    EXPECT_TRUE(Fire(0));
    uint64_t cancelledId = m_loop->AddTimer(10, OnFire, &m);
    EXPECT_TRUE(m_loop->CancelTimer(cancelledId));
    uint64_t reusedId = m_loop->AddTimer(10, OnFire, &m);
    // One record served all three, under three generations.
    EXPECT_EQ(uint32_t(reusedId), uint32_t(firedId));
    EXPECT_NE(reusedId, firedId);
    EXPECT_NE(reusedId, cancelledId);

    // An id holds its slot number plus one in the low 32 bits and a generation above them. The
    // first two name the reused slot under old generations, the next two have a low half of 0,
    // which names no slot, and the last names slot 98, far beyond the single record in use.
    const uint64_t refused[] = {firedId, cancelledId, 0, uint64_t(1) << 32,
                                (uint64_t(1) << 32) | 99};
    for (uint64_t id : refused)
        EXPECT_FALSE(m_loop->CancelTimer(id)) << std::hex << id;
    EXPECT_EQ(m_loop->PendingTimers(), 1u);
    EXPECT_TRUE(m_loop->CancelTimer(reusedId));
    EXPECT_EQ(m_loop->PendingTimers(), 0u);
    EXPECT_EQ(m_loop->AddTimer(5, nullptr, &m), 0u);
}

struct SelfCancel {
    ZEventLoop* loop;
    uint64_t ownId = 0;
    // Starts true so that the test also fails if the callback never runs.
    bool cancelResult = true;
    uint64_t addedId = 0;
};

TEST_F(ZLoopTimerTest, CallbackCannotCancelItselfButCanAdd) {
    SelfCancel s{m_loop.get()};
    s.ownId = m_loop->AddTimer(
        5,
        [](void* user) {
            auto* sc = static_cast<SelfCancel*>(user);
            sc->cancelResult = sc->loop->CancelTimer(sc->ownId);
            sc->addedId = sc->loop->AddTimer(
                5, [](void*) {}, nullptr);
        },
        &s);
    // Added at 1000 with a delay of 5, the timer is due at 1005: nothing fires at 1004, and it
    // does at 1005, because a due time equal to now counts as due.
    EXPECT_FALSE(Fire(4));
    EXPECT_TRUE(Fire(1));
    EXPECT_FALSE(s.cancelResult);
    EXPECT_NE(s.addedId, 0u);
    // Released before the callback, the record was free to be reused.
    EXPECT_EQ(uint32_t(s.addedId), uint32_t(s.ownId));
    EXPECT_EQ(m_loop->PendingTimers(), 1u);
}

TEST_F(ZLoopTimerTest, EqualDueTimesFireInOnePass) {
    Mark a{&m_fired, 1}, b{&m_fired, 2};
    m_loop->AddTimer(7, OnFire, &a);
    m_loop->AddTimer(7, OnFire, &b);
    EXPECT_TRUE(Fire(7));
    // The order among equal due times is left open, so the values are sorted before they are
    // compared.
    std::sort(m_fired.order.begin(), m_fired.order.end());
    EXPECT_EQ(m_fired.order, (std::vector<uint64_t>{1, 2}));
}

// A callback that keeps adding due timers does not hold the pass forever.
TEST_F(ZLoopTimerTest, PassIsBoundedByTheTimersItStartedWith) {
    struct Again {
        ZEventLoop* loop;
        int calls = 0;
    } again{m_loop.get()};
    ZLoopCallback rearm = [](void* user) {
        auto* g = static_cast<Again*>(user);
        g->calls++;
        g->loop->AddTimer(
            0, [](void* u) { static_cast<Again*>(u)->calls++; }, g);
    };
    m_loop->AddTimer(0, rearm, &again);
    EXPECT_TRUE(Fire(0));
    // The pass began with one timer. The zero-delay timer added by its callback is due at once,
    // yet it waits for the next pass.
    EXPECT_EQ(again.calls, 1);
    EXPECT_TRUE(Fire(0));
    EXPECT_EQ(again.calls, 2);
}

// Random adds, cancels (of live, fired and cancelled ids) and clock steps;
// every pass must fire exactly the timers due, earliest first.
TEST_F(ZLoopTimerTest, RandomRunMatchesASortedReference) {
    // The fixed seed makes a failing run repeat step for step.
    std::mt19937 rng(2024);
    std::map<uint64_t, uint64_t> live; // id -> due
    std::vector<uint64_t> dead;        // fired or cancelled ids
    std::vector<std::unique_ptr<Mark>> marks;
    // Keyed by mark value, because the firing order records marks and not timer ids.
    std::map<uint64_t, uint64_t> dueOfMark;
    for (int step = 0; step < 30000; ++step) {
        // Of ten values, 0 to 4 add, 5 to 7 cancel a live timer, 8 cancels a dead id and 9 steps
        // the clock. With nothing live, 5 to 7 fall through to the dead ids, and with no dead ids
        // either, to a clock step.
        uint32_t op = rng() % 10;
        if (op < 5) {
            uint32_t delay = rng() % 64;
            // Each mark has its own heap block, because the loop keeps raw pointers to marks that
            // must survive the growth of the vector.
            marks.push_back(std::make_unique<Mark>(Mark{&m_fired, marks.size()}));
            uint64_t id = m_loop->AddTimer(delay, OnFire, marks.back().get());
            ASSERT_NE(id, 0u);
            ASSERT_EQ(live.count(id), 0u);
            live[id] = gFakeNow + delay;
            dueOfMark[marks.back()->value] = gFakeNow + delay;
        } else if (op < 8 && !live.empty()) {
            auto it = std::next(live.begin(), long(rng() % live.size()));
            ASSERT_TRUE(m_loop->CancelTimer(it->first));
            dead.push_back(it->first);
            live.erase(it);
        } else if (op < 9 && !dead.empty()) {
            uint64_t id = dead[rng() % dead.size()];
            // A dead id is tried only if it does not also name a live timer, for which the cancel
            // would rightly succeed.
            if (!live.count(id)) {
                ASSERT_FALSE(m_loop->CancelTimer(id));
            }
        } else {
            m_fired.order.clear();
            Fire(rng() % 8);
            size_t due = 0;
            for (auto it = live.begin(); it != live.end();) {
                if (it->second <= gFakeNow) {
                    ++due;
                    dead.push_back(it->first);
                    it = live.erase(it);
                } else {
                    ++it;
                }
            }
            ASSERT_EQ(m_fired.order.size(), due);
            uint64_t lastDue = 0;
            // With the count already matched, it is enough that no timer fired early and that due
            // times never go down. Equal ones may come in either order.
            for (uint64_t value : m_fired.order) {
                ASSERT_GE(dueOfMark[value], lastDue);
                ASSERT_LE(dueOfMark[value], gFakeNow);
                lastDue = dueOfMark[value];
            }
        }
        ASSERT_EQ(m_loop->PendingTimers(), live.size());
        // With no live timers this stays UINT64_MAX, which is also what TopDue gives for an empty
        // heap.
        uint64_t earliest = UINT64_MAX;
        for (auto& [id, due] : live)
            earliest = std::min(earliest, due);
        ASSERT_EQ(Peer::TopDue(m_loop.get()), earliest);
    }
}

// On the real clock, Run's wait ends when the earliest timer is due.
TEST(ZLoopTimerRealClock, RunWaitsForTheTimer) {
    ZEventLoop loop;
    uint64_t start = ZSysMonotonicMs();
    loop.AddTimer(
        30, [](void* l) { static_cast<ZEventLoop*>(l)->Stop(); }, &loop);
    loop.Run();
    // The start is read before the timer is added, so the span covers the whole delay. There is no
    // upper bound, since a busy machine may wake the loop late.
    EXPECT_GE(ZSysMonotonicMs() - start, 30u);
}

} // namespace
