// ZString through a test allocator: the bytes a block holds when it is
// freed (SecureClear), and every out-of-memory path leaving a valid value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ZAllocator.h"
#include "ZAllocatorSlot.h"
#include "ZBytes.h"
#include "ZNumberFormat.h"
#include "ZString.h"
#include "ZStringArena.h"
#include "ZSysMemory.h"
#include "ZThreadLocals.h"
#include "ZWString.h"

namespace {

// Serves from glibc, remembers each block's size, keeps a copy of the
// freed blocks' bytes, and fails requests on demand. It uses plain arrays:
// global new itself comes back here while the allocator is installed.
class RecordingAllocator final : public ZAllocator {
public:
    static constexpr int kMaxBlocks = 256, kMaxFreed = 16, kCopy = 128;
    struct Block {
        void* p;
        uint64_t size;
    };
    Block live[kMaxBlocks] = {};
    int liveCount = 0;
    char freedBytes[kMaxFreed][kCopy] = {};
    uint64_t freedSize[kMaxFreed] = {};
    int freedCount = 0;
    int failAfter = -1;              // allocations left before all fail; -1: never
    uint64_t failAbove = UINT64_MAX; // sizes above this fail

    void* Alloc(uint64_t size) override {
        if (size > failAbove || failAfter == 0 || liveCount == kMaxBlocks) return nullptr;
        if (failAfter > 0) failAfter--;
        void* p = malloc(size);
        live[liveCount++] = {p, size};
        return p;
    }
    void* Realloc(void* p, uint64_t size) override {
        if (!p) return Alloc(size);
        void* q = Alloc(size);
        if (!q) return nullptr;
        uint64_t old = SizeOf(p);
        memcpy(q, p, old < size ? old : size);
        Free(p);
        return q;
    }
    void* Calloc(int32_t count, uint64_t size) override { return CallocViaAlloc(count, size); }
    void Free(void* p) override {
        if (!p) return;
        uint64_t size = SizeOf(p);
        if (freedCount < kMaxFreed) {
            freedSize[freedCount] = size;
            memcpy(freedBytes[freedCount++], p, size < kCopy ? size : kCopy);
        }
        for (int i = 0; i < liveCount; i++)
            if (live[i].p == p) live[i] = live[--liveCount];
        free(p);
    }
    uint64_t SizeOf(void* p) const {
        for (int i = 0; i < liveCount; i++)
            if (live[i].p == p) return live[i].size;
        return 0;
    }
    // The text area (after the 12-byte header) of the n-th freed block is all zero.
    bool FreedTextIsZero(int n) const {
        for (uint64_t i = 12; i < freedSize[n] && i < kCopy; i++)
            if (freedBytes[n][i] != 0) return false;
        return true;
    }
};

// Puts the allocator into slot 1 and binds this thread to it for one test.
class ZStringAlloc : public ::testing::Test {
protected:
    RecordingAllocator recorder;
    ZAllocator* savedAllocator = nullptr;
    uint32_t savedSlot = 0;

    void SetUp() override {
        savedSlot = ZThreadLocals::Current().allocatorSlot;
        savedAllocator = gZAllocatorSlots[1].allocator.exchange(&recorder);
        ZAllocator::SetThreadSlot(1);
    }
    void TearDown() override {
        EXPECT_EQ(recorder.liveCount, 0) << "leaked blocks";
        ZAllocator::SetThreadSlot(savedSlot);
        gZAllocatorSlots[1].allocator.store(savedAllocator);
    }
};

} // namespace

TEST_F(ZStringAlloc, SecureClearZeroesTheLastHoldersBlock) {
    {
        ZString secret = ZString::FromCString("hunter2-password");
        secret.Reserve(64);
        ZString copy = secret;
        secret.SecureClear(); // shared: the copy keeps the text
        EXPECT_STREQ(copy.CStr(), "hunter2-password");
        EXPECT_EQ(recorder.freedCount, 1); // only the block Reserve replaced
        copy.SecureClear();                // now unique: wiped in place, block kept
        EXPECT_EQ(copy.Length(), 0);
    }
    ASSERT_EQ(recorder.freedCount, 2);
    EXPECT_EQ(recorder.freedSize[1], 12u + 65u);
    EXPECT_TRUE(recorder.FreedTextIsZero(1)) << "text area not wiped";

    // The last reference dropped by SecureClear itself wipes before freeing.
    recorder.freedCount = 0;
    ZString a = ZString::FromCString("token-abcdef");
    ZString b = a;
    b.SecureClear();
    EXPECT_EQ(recorder.freedCount, 0);
    EXPECT_STREQ(a.CStr(), "token-abcdef");
    ZString c = a;
    a.Reset(); // c is now the last holder, though its count was 2 when copied
    c.SecureClear();
    EXPECT_EQ(recorder.freedCount, 0); // unique: wiped in place, kept
    ZString d = c;
    c.SecureClear(); // shared again: releases one reference
    d.SecureClear(); // unique: wipes in place
    d.Reset();
    ASSERT_EQ(recorder.freedCount, 1);
    EXPECT_TRUE(recorder.FreedTextIsZero(0));
}

TEST_F(ZStringAlloc, FailedAllocationsLeaveValidValues) {
    ZString s = ZString::FromCString("abc");
    ZString shared = s;
    recorder.failAfter = 0;
    EXPECT_TRUE(ZString::FromCString("x").IsNull());
    EXPECT_TRUE(ZString::FromData("xy", 2).IsNull());
    s.AppendCString("def");
    EXPECT_STREQ(s.CStr(), "abc");
    EXPECT_FALSE(s.MakeUnique());
    EXPECT_EQ(s.WritableBuffer(10), nullptr);
    EXPECT_EQ(s.ResizeBuffer(10), nullptr);
    EXPECT_EQ(s.Replace("b", "B"), -1);
    EXPECT_EQ(s.Printf("%d", 12345), -1);
    EXPECT_STREQ(s.CStr(), "abc");
    ZString out = ZString::FromData("keep", 4);
    EXPECT_FALSE(ZString::Concat(out, 1, "a", 1, "b"));
    s.Reserve(100);
    EXPECT_EQ(s.Header()->capacity, 3);
    ZString formatted;
    ZString::Format(formatted, "%s", "text");
    EXPECT_TRUE(formatted.IsNull());
    ZString number;
    ZFormatDoubleFixed(number, 1e100, 2);
    EXPECT_TRUE(number.IsNull());
    ZString sub;
    s.Left(sub, 2);
    EXPECT_TRUE(sub.IsNull());
    ZWString wide;
    s.ToWide(wide);
    EXPECT_TRUE(wide.IsNull());
    s.AssignCString("longer than the block"); // fails: left as the shared empty
    EXPECT_TRUE(s.IsNull());
    EXPECT_STREQ(shared.CStr(), "abc");
    recorder.failAfter = -1;
    out.Reset();
}

TEST_F(ZStringAlloc, GrowthRetriesAtExactSize) {
    ZString s = ZString::FromCString("0123456789");
    recorder.failAbove = 12 + 16 + 1; // room for 16 bytes, not for 16 + 8
    s.AppendCString("abcdef");
    EXPECT_STREQ(s.CStr(), "0123456789abcdef");
    EXPECT_EQ(s.Header()->capacity, 16);
    ZString out;
    EXPECT_TRUE(ZString::Concat(out, 10, "0123456789", 6, "abcdef"));
    EXPECT_EQ(out.Header()->capacity, 16);
    recorder.failAbove = UINT64_MAX;
}

// Strings cut from an arena: one slab for many, ordinary strings otherwise
// (shared by copies, edited in place only while unique), and the slab
// given back with the last of them, after the arena has let go.
TEST_F(ZStringAlloc, ArenaStringsLiveInOneSlabUntilTheLastGoes) {
    ZString texts[40];
    ZString copy, edited;
    {
        ZStringArena arena(4096);
        char digits[24];
        for (int i = 0; i < 40; i++) {
            int32_t n = int32_t(ZFormatInt64Into(digits, 1000 + i) - digits);
            ASSERT_TRUE(arena.Make(texts[i], digits, n));
        }
        EXPECT_EQ(recorder.liveCount, 1) << "one slab for every text";
        ZString empty = ZString::FromCString("x");
        ASSERT_TRUE(arena.Make(empty, "", 0));
        EXPECT_TRUE(empty.IsNull());
        static char longText[2000]; // over a quarter of the slab: a block of its own
        memset(longText, 'q', sizeof longText);
        ZString alone;
        ASSERT_TRUE(arena.Make(alone, longText, int32_t(sizeof longText)));
        EXPECT_EQ(recorder.liveCount, 2);
        EXPECT_EQ(memcmp(alone.CStr(), longText, sizeof longText), 0);
    }
    EXPECT_EQ(recorder.liveCount, 1) << "the strings keep their slab";
    EXPECT_STREQ(texts[7].CStr(), "1007");

    // A unique string is written in place; a shared one is copied first.
    const char* before = texts[0].CStr();
    texts[0].AssignCString("ab");
    EXPECT_EQ(texts[0].CStr(), before);
    EXPECT_EQ(recorder.liveCount, 1);
    copy = texts[1];
    edited = texts[1];
    edited.AppendCString("-more");
    EXPECT_STREQ(copy.CStr(), "1001");
    EXPECT_STREQ(edited.CStr(), "1001-more");
    EXPECT_EQ(recorder.liveCount, 2);

    // The last holder of a shared text wipes it in the slab.
    const char* secret = texts[2].CStr();
    ZString other = texts[2];
    texts[2].SecureClear();
    other.SecureClear();
    EXPECT_EQ(memcmp(secret, "\0\0\0\0", 4), 0);

    for (int i = 0; i < 39; i++)
        texts[i].Reset();
    EXPECT_EQ(recorder.liveCount, 2) << "copy and texts[39] still hold the slab";
    copy.Reset();
    other.Reset();
    texts[39].Reset();
    EXPECT_EQ(recorder.liveCount, 1) << "only the edited copy's own block is left";
}

// Slabs of a large page start on one, and go back whole through the
// large-block release with their last string.
TEST_F(ZStringAlloc, ArenaLargeSlabsStartOnALargePage) {
    const uint64_t page = ZSysLargePageBytes();
    ZString first, second;
    {
        ZStringArena arena(page);
        ASSERT_TRUE(arena.Make(first, "first", 5));
        ASSERT_TRUE(arena.Make(second, "second", 6));
        EXPECT_EQ(recorder.liveCount, 1) << "one slab for both";
        uintptr_t at = uintptr_t(first.CStr());
        EXPECT_LT(at % page, 64u) << "the slab starts on a large page";
        EXPECT_EQ(uintptr_t(second.CStr()) / page, at / page);
    }
    EXPECT_EQ(recorder.liveCount, 1) << "the strings keep their slab";
    EXPECT_STREQ(first.CStr(), "first");
    first.Reset();
    EXPECT_STREQ(second.CStr(), "second");
    second.Reset();
    EXPECT_EQ(recorder.liveCount, 0);
}

// Byte buffers cut from an arena behave as any ZBytes: 8-aligned, shared by
// copies, copied before a change or a growth (never resized inside the
// slab), wiped by the last SecureRelease, and the slab goes with the last.
TEST_F(ZStringAlloc, ArenaByteBuffersAreOrdinaryZBytes) {
    static const uint8_t kData[] = {'r', 'a', 'w', ' ', 'm', 'a', 'i', 'l', 0, 1, 2, 3};
    ZBytes a, b, grown, secret;
    {
        ZStringArena arena(4096);
        ASSERT_TRUE(arena.MakeBytes(a, kData, 5)); // leaves the next block unaligned
        ASSERT_TRUE(arena.MakeBytes(b, kData, int32_t(sizeof kData)));
        ASSERT_TRUE(arena.MakeBytes(secret, kData, 4));
        ZBytes empty = ZBytes::FromData("x", 1);
        ASSERT_TRUE(arena.MakeBytes(empty, kData, 0));
        EXPECT_TRUE(empty.IsNull());
        EXPECT_FALSE(arena.MakeBytes(empty, kData, -1));
        EXPECT_EQ(recorder.liveCount, 1) << "one slab for all";
    }
    for (const ZBytes* x : {&a, &b, &secret})
        EXPECT_EQ(uintptr_t(x->Data()) % 8, 0u);
    EXPECT_EQ(memcmp(b.Data(), kData, sizeof kData), 0);
    ZBytes copy = b;
    ASSERT_TRUE(copy.WriteAt(0, "R", 1)); // shared: copied first
    EXPECT_EQ(b.ByteAt(0), 'r');
    EXPECT_EQ(copy.ByteAt(0), 'R');
    const uint8_t* before = a.Data();
    ASSERT_TRUE(a.WriteAt(0, "W", 1)); // unique: in place
    EXPECT_EQ(a.Data(), before);
    grown = b;
    b.Clear();
    ASSERT_TRUE(grown.Resize(64)); // unique, but grows into a block of its own
    EXPECT_EQ(memcmp(grown.Data(), kData, sizeof kData), 0);
    EXPECT_EQ(recorder.liveCount, 3) << "the slab, the copy and the grown buffer";
    const uint8_t* wiped = secret.Data();
    secret.SecureRelease();
    EXPECT_EQ(memcmp(wiped, "\0\0\0\0", 4), 0) << "wiped in the slab, which a still holds";
    a.Clear();
    EXPECT_EQ(recorder.liveCount, 2) << "the slab went with its last buffer";
    copy.Clear();
    grown.Clear();
}

TEST_F(ZStringAlloc, ArenaMovesToANewSlabAndFailsCleanly) {
    ZString first, last, kept = ZString::FromCString("kept");
    static char text[900]; // four to a slab
    memset(text, 'a', sizeof text);
    {
        ZStringArena arena(4096);
        ASSERT_TRUE(arena.Make(first, text, int32_t(sizeof text)));
        for (int i = 0; i < 8; i++)
            ASSERT_TRUE(arena.Make(last, text, int32_t(sizeof text)));
        // The first slab, the current one and the block of "kept": the middle
        // slab went with its last string.
        EXPECT_EQ(recorder.liveCount, 3);
        recorder.failAfter = 0;
        int made = 0;
        while (made < 10 && arena.Make(kept, text, int32_t(sizeof text)))
            made++;
        EXPECT_EQ(made, 3) << "the current slab's room, then no new slab";
        EXPECT_EQ(kept.Length(), 900) << "a failure leaves the string as it was";
        EXPECT_FALSE(arena.Make(kept, "x", -1));
        recorder.failAfter = -1;
    }
    first.Reset();
    EXPECT_EQ(recorder.liveCount, 1);
    last.Reset();
    kept.Reset();
}
