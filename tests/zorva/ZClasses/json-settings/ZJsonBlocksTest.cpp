// The blocks a thread keeps from freed trees: handed out again they must
// never alias a live tree, and they go back to the allocator they came from.
#include "ZJsonBlocks.h"
#include "ZAlloc.h"
#include "ZAllocator.h"
#include "ZAllocatorSlot.h"
#include "ZCountingAllocator.h"
#include "ZJson.h"
#include "ZTestSupport.h"
#include "ZThreadLocals.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::string BlocksSerialize(const ZJsonValue& v) {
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
            ASSERT_EQ(BlocksSerialize(t->v), t->written) << t->text;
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
        t->written = BlocksSerialize(t->v);
        live.push_back(t);
    }
    for (LiveTree* t : live) {
        EXPECT_EQ(BlocksSerialize(t->v), t->written);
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

// Kept blocks are poisoned for the address checker; the leak checker must
// still reach every one of them through the lists, or each block behind a
// list head reads as leaked.
TEST(ZJsonBlocks, KeptBlocksStayReachableForTheLeakChecker) {
#if defined(__SANITIZE_ADDRESS__)
    auto Kept = [] { return gZJsonBlocks.shelf ? gZJsonBlocks.shelf->kept : 0; };
    ParseAndFree(300);
    ASSERT_GT(Kept(), 0u);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    // One long list: all but its head are reachable only through links.
    ZJsonReleaseKeptBlocks();
    std::string same = "[";
    for (int i = 0; i < 30; i++)
        same += i ? ",\"0123456789\"" : "\"0123456789\"";
    same += "]";
    ZJsonValue v;
    ASSERT_EQ(ZJsonValue::Parse(&v, same.c_str()), ZJsonValue::kOk);
    ZJsonValue::Free(&v);
    ASSERT_EQ(Kept(), 30u * 11u);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    ZJsonReleaseKeptBlocks();
    EXPECT_EQ(Kept(), 0u);
#else
    GTEST_SKIP() << "needs the address checker";
#endif
}

// Documents that hold every kind of block: keys, strings with and without
// escapes, nested arrays and objects, and one larger than the parser's
// stack scratch space.
std::vector<std::string> BlockDocuments() {
    std::vector<std::string> docs = {
        "{\"id\":\"msg-17\",\"acc\":\"acc-2\",\"subject\":\"Re: \\u4e2d\\u6587 #17\","
        "\"date\":1794043800,\"size\":2050.5,\"unread\":true,\"tags\":[\"work\",\"t3\"],"
        "\"x\":{\"a\":[[],{},null,false,-1e3],\"b\\n\":\"\\ud83d\\ude00\"}}",
        "[\"a\",[\"bc\",[\"def\",{\"g\":\"hijklmnopq\"}]],\"rstuvwxyz0123\"]",
    };
    std::string big = "{";
    for (int i = 0; i < 80; i++)
        big += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":[\"v" + std::to_string(i) +
               "\\t\",{\"n\":" + std::to_string(i) + "}]";
    docs.push_back(big + "}");
    return docs;
}

// Every prefix of a document fails somewhere inside it, and so do many of
// its bytes swapped for a breaking one: whatever the failing parse had built
// must be given back.
TEST(ZJsonBlocks, FailedParsesGiveBackEveryBlock) {
    std::vector<std::string> texts;
    for (const std::string& doc : BlockDocuments())
        for (size_t cut = 0; cut < doc.size(); cut++)
            texts.push_back(doc.substr(0, cut));
    int prefixes = int(texts.size());
    for (const std::string& doc : BlockDocuments()) {
        for (size_t at = 0; at < doc.size(); at += 3) {
            for (char bad : {'\x01', '}', ']', '"', '\\', 'x'}) {
                texts.push_back(doc);
                texts.back()[at] = bad;
            }
        }
    }
    ZCountingAllocator counting;
    ZAllocator* saved = ZAllocatorSlot::Get(1);
    gZAllocatorSlots[1].allocator.store(&counting);
    uint32_t mainSlot = ZThreadLocals::Current().allocatorSlot;
    ZAllocator::SetThreadSlot(1);
    int failed = 0;
    bool leftNull = true;
    for (const std::string& text : texts) {
        ZJsonValue v;
        int err = ZJsonValue::Parse(&v, text.c_str());
        failed += err != ZJsonValue::kOk;
        leftNull &= err == ZJsonValue::kOk || (v.kind == ZJsonValue::kNull && v.size == 0);
        ZJsonValue::Free(&v);
    }
    ZJsonReleaseKeptBlocks();
    int live = counting.Live();
    ZAllocator::SetThreadSlot(mainSlot);
    gZAllocatorSlots[1].allocator.store(saved);
    EXPECT_GE(failed, prefixes);
    EXPECT_TRUE(leftNull);
    EXPECT_EQ(live, 0);
    EXPECT_GT(counting.allocs.load(), 0);
}

// Refuses the n-th request and every one after it.
class RefusingAllocator final : public ZAllocator {
public:
    int allowed = 0;
    int live = 0;

    void* Alloc(uint64_t size) override {
        if (allowed-- <= 0) return nullptr;
        live++;
        return malloc(size ? size : 1);
    }
    void* Realloc(void* p, uint64_t size) override {
        if (allowed-- <= 0) return nullptr;
        return realloc(p, size);
    }
    void* Calloc(int32_t count, uint64_t size) override { return CallocViaAlloc(count, size); }
    void Free(void* p) override {
        if (!p) return;
        live--;
        free(p);
    }
};

// Running out of memory at each allocation in turn: the parse reports it,
// leaves the value null and gives back every block it took.
TEST(ZJsonBlocks, ParsesOutOfMemoryGiveBackEveryBlock) {
    RefusingAllocator refusing;
    ZAllocator* saved = ZAllocatorSlot::Get(1);
    gZAllocatorSlots[1].allocator.store(&refusing);
    uint32_t mainSlot = ZThreadLocals::Current().allocatorSlot;
    std::vector<std::string> docs = BlockDocuments();
    ZAllocator::SetThreadSlot(1);
    int wrongResults = 0, leaks = 0, notNull = 0, succeeded = 0;
    for (const std::string& doc : docs) {
        for (int allowed = 0;; allowed++) {
            ZJsonReleaseKeptBlocks(); // every request reaches the allocator
            refusing.allowed = allowed;
            ZJsonValue v;
            int err = ZJsonValue::Parse(&v, doc.c_str());
            refusing.allowed = 1 << 30;
            if (err == ZJsonValue::kOk) {
                ZJsonValue::Free(&v);
                ZJsonReleaseKeptBlocks();
                leaks += refusing.live != 0;
                succeeded++;
                break;
            }
            wrongResults += err != ZJsonValue::kErrMemory;
            notNull += v.kind != ZJsonValue::kNull || v.size != 0;
            ZJsonReleaseKeptBlocks();
            leaks += refusing.live != 0;
            if (allowed > 10000) break;
        }
    }
    ZAllocator::SetThreadSlot(mainSlot);
    gZAllocatorSlots[1].allocator.store(saved);
    EXPECT_EQ(succeeded, int(docs.size()));
    EXPECT_EQ(wrongResults, 0);
    EXPECT_EQ(notNull, 0);
    EXPECT_EQ(leaks, 0);
}

} // namespace
