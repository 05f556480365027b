// The hand-over between a cancelling thread and the owners of callbacks:
// RemoveCallback returns only once the callback is over, and under a storm
// of registrations and removals no callback runs after its removal.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZCancelToken.h"

namespace {

struct Slow {
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
};

void SlowCallback(void* user) {
    auto* s = static_cast<Slow*>(user);
    s->entered = true;
    // Keeps the callback running for 50 ms, so that a removal started once entered is set arrives
    // in the middle of it.
    usleep(50000);
    s->finished = true;
}

TEST(ZCancelThreads, RemoveCallbackWaitsForTheRunningCallback) {
    ZCancelToken* token = nullptr;
    ZCancelToken::Create(&token);
    Slow slow;
    ZCancelCallback node{SlowCallback, &slow, nullptr, nullptr};
    ASSERT_TRUE(ZCancelToken::AddCallback(token, &node));
    ZCancelToken::AddRef(token); // the canceller's reference
    std::thread canceller([token] {
        ZCancelToken::Cancel(token);
        ZCancelToken::Release(token);
    });
    // A removal before this point could unlink the node first, and SlowCallback would then never
    // run.
    while (!slow.entered)
        usleep(100);
    ZCancelToken::RemoveCallback(token, &node);
    // Checked before the join, which would itself wait for the callback and hide a RemoveCallback
    // that returned too early.
    EXPECT_TRUE(slow.finished);
    canceller.join();
    ZCancelToken::Release(token);
}

struct Guarded {
    std::atomic<bool> removed{false};
    std::atomic<int>* lateRuns;
};

void CheckNotRemoved(void* user) {
    auto* g = static_cast<Guarded*>(user);
    if (g->removed) g->lateRuns->fetch_add(1);
}

TEST(ZCancelThreads, NoCallbackRunsAfterItsRemovalReturns) {
    std::atomic<int> lateRuns{0};
    // A token can be cancelled only once, so each round makes a new one; 3 owners with 20 nodes
    // each give 60 registrations around its cancel.
    for (int round = 0; round < 200; ++round) {
        ZCancelToken* token = nullptr;
        ZCancelToken::Create(&token);
        std::vector<std::thread> owners;
        for (int t = 0; t < 3; ++t)
            owners.emplace_back([&lateRuns, token] {
                for (int i = 0; i < 20; ++i) {
                    Guarded g;
                    g.lateRuns = &lateRuns;
                    ZCancelCallback node{CheckNotRemoved, &g, nullptr, nullptr};
                    bool linked = ZCancelToken::AddCallback(token, &node);
                    // A refused node was never linked: AddCallback has already run it on this
                    // thread, so there is nothing to remove.
                    if (linked) ZCancelToken::RemoveCallback(token, &node);
                    // Set only once the node is out of the token's reach; a run that sees the flag
                    // is counted as late.
                    g.removed = true;
                }
            });
        ZCancelToken::AddRef(token);
        std::thread canceller([token] {
            ZCancelToken::Cancel(token);
            ZCancelToken::Release(token);
        });
        for (std::thread& o : owners)
            o.join();
        canceller.join();
        ZCancelToken::Release(token);
    }
    EXPECT_EQ(lateRuns.load(), 0);
}

} // namespace
