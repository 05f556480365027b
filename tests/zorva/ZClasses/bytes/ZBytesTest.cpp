/*
 * Exercises ZBytes, a byte buffer whose reference count sits in a header directly before the data,
 * by comparing data pointers and counts as well as contents. An unchanged pointer shows that a
 * block was shared or reused, a different one that a holder got a block of its own. The tests go
 * from empty values through copying, writing and resizing to raw references handed over without
 * counting. The last test puts its own allocator in place to inspect each block at the moment it
 * is freed.
 */
#include "ZBytes.h"
#include "ZCountingAllocator.h"
#include "ZSlotOverride.h"

#include <gtest/gtest.h>

#include "ZTestText.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

ZBytes Text(const char* s) {
    return ZBytes::FromData(s, uint32_t(strlen(s)));
}
using ztest::Str;

// Gives the number of holders of an allocated block. Null values can be passed too: their data
// pointer leads to the shared empty block, whose count stays at -1.
int32_t Count(const ZBytes& b) {
    return ZBytes::HeaderOf(b.Data())->refCount.load();
}

TEST(ZBytes, EveryEmptyValueIsTheSharedEmpty) {
    ZBytes base = Text("abcdef");
    ZBytes truncated = base;
    // The block still belongs to base as well, so truncating to nothing must let go of the
    // reference and leave the six bytes alone. The two checks on base at the end depend on that.
    truncated.Truncate(0);
    ZBytes allocated;
    EXPECT_TRUE(allocated.Alloc(0));
    ZBytes resized = Text("xy");
    EXPECT_TRUE(resized.Resize(0));
    // Slice takes a start and an exclusive end. On the six bytes of base, (2, 2) is empty, (3, 2)
    // is reversed, (-1, 2) starts too early and (0, 7) ends too late; all four give the empty
    // value instead of a clamped range.
    const ZBytes values[] = {ZBytes(),
                             ZBytes::WithSize(0, true),
                             ZBytes::WithSize(-5, false),
                             ZBytes::Zeroed(0),
                             ZBytes::FromData("x", 0),
                             base.Slice(2, 2),
                             base.Slice(3, 2),
                             base.Slice(-1, 2),
                             base.Slice(0, 7),
                             truncated,
                             allocated,
                             resized};
    for (const ZBytes& v : values) {
        EXPECT_TRUE(v.IsNull());
        EXPECT_EQ(v.Data(), ZBytes().Data());
        EXPECT_EQ(v.Size(), 0);
        EXPECT_EQ(Count(v), -1); // never counted
    }
    EXPECT_EQ(Str(base), "abcdef");
    EXPECT_EQ(Count(base), 1);
}

TEST(ZBytes, ConstructionFillsAndCopies) {
    ZBytes z = ZBytes::Zeroed(5);
    // A null source with a length is accepted and gives that many zero bytes.
    ZBytes n = ZBytes::FromData(nullptr, 3);
    EXPECT_EQ(Str(z), std::string(5, '\0'));
    EXPECT_EQ(Str(n), std::string(3, '\0'));
    // The sliced buffer is a temporary that is gone after this statement, so the result has to
    // keep its bytes alive by itself. Positions 1 to 3 of "hello" are "ell".
    ZBytes s = Text("hello").Slice(1, 4);
    EXPECT_EQ(Str(s), "ell");
    EXPECT_EQ(s.ByteAt(2), 'l');
    EXPECT_EQ(s.ByteAt(3), 0);
    // Taken as a signed number this index would be -1, so it checks that the range test is not
    // fooled by the sign. Reads out of range give 0.
    EXPECT_EQ(s.ByteAt(UINT32_MAX), 0);
}

TEST(ZBytes, CopiesShareUntilChanged) {
    ZBytes a = Text("shared");
    ZBytes b = a;
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_EQ(Count(a), 2);

    // With two holders the write first moves b to a block of its own, which is why the count of a
    // falls back to 1.
    ASSERT_TRUE(b.WriteAt(0, "S", 1));
    EXPECT_EQ(Str(a), "shared");
    EXPECT_EQ(Str(b), "Shared");
    EXPECT_EQ(Count(a), 1);

    ZBytes c = a;
    c.ZeroFill();
    EXPECT_EQ(Str(a), "shared");
    EXPECT_EQ(Str(c), std::string(6, '\0'));

    ZBytes d = a;
    ASSERT_TRUE(d.MakeUnique());
    EXPECT_NE(d.Data(), a.Data());
    const uint8_t* before = d.Data();
    ASSERT_TRUE(d.MakeUnique()); // already unique: nothing
    EXPECT_EQ(d.Data(), before);

    ZBytes moved = static_cast<ZBytes&&>(d);
    EXPECT_TRUE(d.IsNull());
    EXPECT_EQ(moved.Data(), before);
    ZBytes& alias = moved;
    moved = alias; // self-assignment keeps the block
    EXPECT_EQ(Str(moved), "shared");
    moved.Assign(ZBytes());
    EXPECT_TRUE(moved.IsNull());
}

TEST(ZBytes, WriteAtRangesAndSelfOverlap) {
    struct Case {
        int32_t position;
        const char* source;
        uint32_t length;
        bool ok;
        const char* after;
    } cases[] = {
        {0, "AB", 2, true, "ABcdef"},  {4, "EF", 2, true, "abcdEF"},  {6, "", 0, true, "abcdef"},
        {5, "EF", 2, false, "abcdef"}, {-1, "A", 1, false, "abcdef"}, {7, "", 0, false, "abcdef"},
    };
    for (const Case& c : cases) {
        ZBytes b = Text("abcdef");
        EXPECT_EQ(b.WriteAt(c.position, c.source, c.length), c.ok) << c.position;
        EXPECT_EQ(Str(b), c.after) << c.position;
    }
    // The source lies in a shared block: it is read from the unique copy.
    ZBytes a = Text("abcdef");
    ZBytes b = a;
    // Bytes 0 to 3, "abcd", go to position 1, giving "a" + "abcd" + "f". A plain forward byte loop
    // would read what it had just written and give "aaaaaf".
    ASSERT_TRUE(b.WriteAt(1, b.Data(), 4));
    EXPECT_EQ(Str(b), "aabcdf");
    EXPECT_EQ(Str(a), "abcdef");
}

TEST(ZBytes, ResizeAndTruncate) {
    ZBytes a = Text("abcdef");
    const uint8_t* block = a.Data();
    ASSERT_TRUE(a.Resize(6));
    EXPECT_EQ(a.Data(), block);
    ASSERT_TRUE(a.Resize(8));
    EXPECT_EQ(a.Size(), 8);
    // Only the old six bytes are compared; the test relies on nothing about the two added ones.
    EXPECT_EQ(Str(a).substr(0, 6), "abcdef");
    ASSERT_TRUE(a.Resize(3));
    EXPECT_EQ(Str(a), "abc");
    // A refused size keeps the contents, unlike a refused Alloc, which leaves the value null.
    EXPECT_FALSE(a.Resize(-1));
    EXPECT_EQ(Str(a), "abc");

    ZBytes shared = a;
    ASSERT_TRUE(shared.Resize(3)); // same size but shared: a unique copy
    EXPECT_NE(shared.Data(), a.Data());
    // Growing a shared block leaves the other holder's bytes and size alone.
    ZBytes other = a;
    ASSERT_TRUE(other.Resize(5000));
    EXPECT_EQ(Str(a), "abc");
    EXPECT_EQ(Str(other).substr(0, 3), "abc");
    // A large unique block grows in place and keeps its bytes.
    ZBytes big = ZBytes::WithSize(1 << 20, true);
    // Marks the last byte of the old range, so that the check after growing shows the old bytes
    // were carried over right to their end.
    big.WritableData()[(1 << 20) - 1] = 7;
    ASSERT_TRUE(big.Resize(64 << 20));
    EXPECT_EQ(big.Size(), 64 << 20);
    EXPECT_EQ(big.Data()[(1 << 20) - 1], 7);
    EXPECT_EQ(big.Data()[0], 0);

    block = a.Data();
    a.Truncate(2);
    EXPECT_EQ(a.Data(), block); // unique: in place
    EXPECT_EQ(Str(a), "ab");
    // A length beyond the current size is ignored: Truncate never grows.
    a.Truncate(10);
    EXPECT_EQ(Str(a), "ab");
    ZBytes b = a;
    b.Truncate(1);
    EXPECT_EQ(Str(b), "a");
    EXPECT_EQ(Str(a), "ab");
}

TEST(ZBytes, AllocAndReuse) {
    ZBytes a;
    ASSERT_TRUE(a.Alloc(16));
    const uint8_t* block = a.Data();
    // A sole holder whose block is large enough keeps it, so the size stays 16 and callers must
    // not take it to be the 10 they asked for.
    EXPECT_TRUE(a.ReuseOrAlloc(10));
    EXPECT_EQ(a.Data(), block);
    EXPECT_EQ(a.Size(), 16); // kept as is
    // The second holder rules out reuse, so the next call gives a new block of exactly 10 bytes.
    ZBytes copy = a;
    EXPECT_TRUE(a.ReuseOrAlloc(10));
    EXPECT_NE(a.Data(), block);
    EXPECT_EQ(a.Size(), 10);
    EXPECT_FALSE(a.Alloc(-1));
    EXPECT_TRUE(a.IsNull());
}

TEST(ZBytes, RawReferences) {
    ZBytes a = Text("cell");
    ZBytesHeader* h = a.AddRef();
    EXPECT_EQ(h->refCount.load(), 2);
    ZBytes cell;
    // AttachData takes over the reference that AddRef counted and adds none. DetachData hands it
    // out again without dropping it, so the count stays 2 until Clear gives it back.
    cell.AttachData(reinterpret_cast<uint8_t*>(h + 1));
    EXPECT_EQ(cell.Data(), a.Data());
    uint8_t* raw = cell.DetachData();
    EXPECT_TRUE(cell.IsNull());
    EXPECT_EQ(Count(a), 2);
    cell.AttachData(raw);
    cell.Clear();
    EXPECT_EQ(Count(a), 1);
    EXPECT_EQ(ZBytes().AddRef()->refCount.load(), -1);
}

// Checks at free time that a block's data bytes were wiped first.
class WipeCheckingAllocator final : public ZAllocator {
public:
    int wipedFrees = 0, dirtyFrees = 0;
    void* Alloc(uint64_t size) override { return malloc(size); }
    void* Realloc(void* p, uint64_t size) override { return realloc(p, size); }
    void* Calloc(int32_t count, uint64_t size) override { return CallocViaAlloc(count, size); }
    // Reads the block as a ZBytesHeader followed by its data, so only ZBytes blocks may be freed
    // through this allocator. The size must still be intact here, and all reading has to come
    // before free.
    void Free(void* p) override {
        auto* h = static_cast<ZBytesHeader*>(p);
        auto* data = reinterpret_cast<uint8_t*>(h + 1);
        bool zero = true;
        for (int32_t i = 0; i < h->size; i++)
            zero = zero && data[i] == 0;
        (zero ? wipedFrees : dirtyFrees)++;
        free(p);
    }
};

TEST(ZBytes, SecureReleaseWipesTheLastReference) {
    WipeCheckingAllocator wipe;
    uint8_t secret[100];
    memset(secret, 0xA5, sizeof secret);
    {
        ZSlotOverride slot(&wipe);
        // Lengths just below, at and above eight bytes, plus longer ones with uneven tails, would
        // show a wipe that misses the last bytes. Six sizes give the six wiped frees expected
        // below.
        for (uint32_t size : {1u, 7u, 8u, 9u, 31u, 100u}) {
            ZBytes key = ZBytes::FromData(secret, size);
            ZBytes other = key;
            key.SecureRelease(); // another holder: nothing freed
            EXPECT_TRUE(key.IsNull());
            EXPECT_EQ(other.ByteAt(0), 0xA5);
            other.SecureRelease();
        }
        // Clear does not wipe, so this block arrives with its text intact and makes the single
        // dirty free. It also proves that the check can fail.
        ZBytes plain = Text("not secret");
        plain.Clear();
    }
    EXPECT_EQ(wipe.wipedFrees, 6);
    EXPECT_EQ(wipe.dirtyFrees, 1);
}

} // namespace
