// The blocks a thread keeps from freed trees: handed out again they must
// never alias a live tree, and they go back to the allocator they came from.
#include "ZAlloc.h"
#include "ZAllocator.h"
#include "ZAllocatorSlot.h"
#include "ZCountingAllocator.h"
#include "ZJson.h"
#include "ZTestSupport.h"
#include "ZThreadLocals.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Serialize(const ZJsonValue& v) {
    uint64_t n = 0;
    char* text = ZJsonValue::Serialize(&v, &n);
    if (!text) return "<fail>";
    std::string s(text, n);
    ZFree(text);
    return s;
}

// Keys of 1 to 12 bytes and strings up to past the largest kept size, some
// with escapes; arrays and objects of many sizes, so blocks of most lengths
// from 1 to 720 bytes are freed and taken again.
std::string RandomText(std::mt19937& rng, int longest) {
    static const char* pieces[] = {"a", "Z", "7", " ", "-", "\\n", "\\u00e9", "\xe4\xb8\xad"};
    std::string s = "\"";
    int n = int(rng() % uint32_t(longest + 1));
    for (int i = 0; i < n; i++)
        s += pieces[rng() % (i % 9 ? 5 : 8)];
    return s + "\"";
}

std::string RandomTree(std::mt19937& rng, int depth) {
    switch (rng() % (depth > 2 ? 3 : 5)) {
    case 0:
        return std::to_string(int64_t(rng()) - 2000000000);
    case 1:
        return RandomText(rng, rng() % 4 ? 24 : 700);
    case 2:
        return rng() % 2 ? "true" : "null";
    case 3: {
        std::string s = "[";
        int n = int(rng() % 31);
        for (int i = 0; i < n; i++)
            s += (i ? "," : "") + RandomTree(rng, depth + 1);
        return s + "]";
    }
    default: {
        std::string s = "{";
        int n = int(rng() % 17);
        for (int i = 0; i < n; i++)
            s += (i ? "," : "") + RandomText(rng, 12) + ":" + RandomTree(rng, depth + 1);
        return s + "}";
    }
    }
}

struct LiveTree {
    std::string text;
    std::string written; // right after parsing
    ZJsonValue v;
};

// Trees are freed in random order while new ones are parsed, so each new
// tree is built from blocks the others gave back. Every tree must still
// write what it wrote when it was made, and python must read that as the
// document it came from.
TEST(ZJsonBlocks, ReusedBlocksNeverTouchLiveTrees) {
    std::mt19937 rng(715);
    std::vector<LiveTree*> live;
    std::string docs, ours;
    for (int round = 0; round < 3000; round++) {
        if (live.size() > 30 || (!live.empty() && rng() % 2)) {
            size_t at = rng() % live.size();
            LiveTree* t = live[at];
            ASSERT_EQ(Serialize(t->v), t->written) << t->text;
            docs += t->text + "\n";
            ours += t->written + "\n";
            ZJsonValue::Free(&t->v);
            delete t;
            live.erase(live.begin() + long(at));
            continue;
        }
        auto* t = new LiveTree;
        t->text = RandomTree(rng, 0);
        ASSERT_EQ(ZJsonValue::Parse(&t->v, t->text.c_str()), ZJsonValue::kOk) << t->text;
        t->written = Serialize(t->v);
        live.push_back(t);
    }
    for (LiveTree* t : live) {
        EXPECT_EQ(Serialize(t->v), t->written);
        ZJsonValue::Free(&t->v);
        delete t;
    }
    int code = 0;
    std::string out = ztest::RunPython("import json, sys\n"
                                       "lines = sys.stdin.read().split('\\n')\n"
                                       "n = len(lines) // 2\n"
                                       "bad = sum(json.loads(a) != json.loads(b)\n"
                                       "          for a, b in zip(lines[:n], lines[n:2 * n]))\n"
                                       "print('docs', n, 'bad', bad)\n",
                                       docs + ours, &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find(" bad 0"), std::string::npos) << out;
}

void ParseAndFree(int count) {
    std::mt19937 rng{uint32_t(count)};
    for (int i = 0; i < count; i++) {
        std::string text = RandomTree(rng, 0);
        ZJsonValue v;
        ZJsonValue::Parse(&v, text.c_str());
        ZJsonValue::SetString(&v, text.data(), text.size() % 100);
        ZJsonValue::Free(&v);
    }
}

// A counting allocator in slot 1: the blocks a thread kept while bound to
// it must all be back when the thread moves to slot 0 and when it ends.
TEST(ZJsonBlocks, KeptBlocksGoBackToTheirSlot) {
    ZCountingAllocator counting;
    ZAllocator* saved = ZAllocatorSlot::Get(1);
    gZAllocatorSlots[1].allocator.store(&counting);
    int liveAtStart = -1, liveAfterMove = -2;
    // The thread's start record is freed on the thread, bound to slot 1 by
    // then: it comes from slot 1 too.
    uint32_t mainSlot = ZThreadLocals::Current().allocatorSlot;
    ZAllocator::SetThreadSlot(1);
    std::thread worker([&] {
        ZAllocator::SetThreadSlot(1);
        liveAtStart = counting.Live();
        ParseAndFree(300);
        ZAllocator::SetThreadSlot(0);
        ParseAndFree(1);
        liveAfterMove = counting.Live();
        ZAllocator::SetThreadSlot(1);
        ParseAndFree(300);
    });
    ZAllocator::SetThreadSlot(mainSlot);
    worker.join();
    EXPECT_EQ(liveAfterMove, liveAtStart);
    EXPECT_EQ(counting.Live(), 0);
    EXPECT_GT(counting.allocs.load(), 0);
    gZAllocatorSlots[1].allocator.store(saved);
}

} // namespace
