/*
 * Checks two growable arrays, a linked list and a hash map with integer keys, mainly at their
 * edges: growth steps, refused sizes, missing entries and who frees what. Storage is given back by
 * explicit calls such as FreeData, Free and FreeBuckets. The last test runs random operations on
 * the map and on a std::map side by side and compares them after each one.
 */
#include "ZArray.h"
#include "ZList.h"
#include "ZUIntHashMap.h"

#include "ZAlloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

namespace {

TEST(ZArray, InitPushAtAndLimits) {
    ZArray a{};
    EXPECT_FALSE(a.Init(0, 4));
    EXPECT_FALSE(a.Init(16, 0x8000000)); // 2 GiB
    // A capacity of 0 is valid and allocates nothing; the first Push then makes room for five
    // elements.
    ASSERT_TRUE(a.Init(8, 0));
    EXPECT_EQ(nullptr, a.data);
    for (uint64_t i = 0; i < 100; ++i)
        ASSERT_TRUE(a.Push(&i));
    EXPECT_EQ(100u, a.Count());
    EXPECT_EQ(160u, a.capacity); // 5, 10, 20, 40, 80, 160
    for (int64_t i = 0; i < 100; ++i)
        EXPECT_EQ(uint64_t(i), *static_cast<uint64_t*>(a.At(i)));
    EXPECT_EQ(nullptr, a.At(-1));
    EXPECT_EQ(nullptr, a.At(100));
    EXPECT_FALSE(a.Push(nullptr));
    EXPECT_FALSE(a.Init(8, 4)); // already has data
    // Clear drops the elements but keeps the block for reuse; only FreeData gives it back.
    a.Clear();
    EXPECT_EQ(0u, a.Count());
    EXPECT_EQ(160u, a.capacity);
    a.FreeData();
}

// Pushing one of the array's own elements while it grows must copy the
// element, not whatever the freed block holds afterwards.
TEST(ZArray, PushOfOwnElementDuringGrowth) {
    ZArray a{};
    ASSERT_TRUE(a.Init(64, 0));
    char e[64];
    for (int i = 0; i < 5; ++i) {
        memset(e, 'a' + i, sizeof e);
        ASSERT_TRUE(a.Push(e));
    }
    // The array has to be full here, or the next Push would not move the block and the case would
    // go untested. At(2) points into the old block, so its bytes must be copied before that block
    // is lost.
    ASSERT_EQ(a.capacity, a.Count());
    ASSERT_TRUE(a.Push(a.At(2)));
    EXPECT_EQ(10u, a.capacity);
    char expect[64];
    memset(expect, 'c', sizeof expect);
    EXPECT_EQ(0, memcmp(expect, a.At(5), 64));
    a.FreeData();
}

TEST(ZInt32Array, ReservePushAndLimits) {
    ZInt32Array v{};
    EXPECT_FALSE(v.Reserve(-1));
    // Four bytes each make this 2 GiB, one more than a signed 32-bit size can hold.
    EXPECT_FALSE(v.Reserve(0x20000000));
    ASSERT_TRUE(v.Reserve(0));
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(v.Push(i * 3));
    EXPECT_EQ(20, v.Size());
    EXPECT_EQ(32u, v.capacity); // 8, 16, 32
    EXPECT_EQ(57, v.At(19));
    // Out of range reads as 0, the same as a stored 0 such as element 0 here, so callers have to
    // check Size first.
    EXPECT_EQ(0, v.At(20));
    v.Free();
    EXPECT_EQ(nullptr, v.data);

    // A capacity that would pass the limit fails and keeps the size.
    ZInt32Array big{};
    // The fields are set by hand and data stays null, so Push must refuse before it touches any
    // element. Doubling this capacity gives 0x20000000, the count Reserve refused above.
    big.capacity = 0x10000000;
    big.size = 0x10000000;
    EXPECT_FALSE(big.Push(1));
    EXPECT_EQ(0x10000000, big.size);
}

TEST(ZList, AppendOrderAndOwnership) {
    ZList l{};
    EXPECT_TRUE(l.IsEmpty());
    int external = 7;
    // The test frees none of these three blocks itself: kinds 1, 2 and 3 hand them to the list,
    // and Clear gives them back.
    for (int32_t kind : {1, 2, 3})
        ASSERT_TRUE(l.Append(ZMalloc(32), kind * 10, kind));
    ASSERT_TRUE(l.Append(&external, 40, 0)); // not owned: must not be freed
    EXPECT_EQ(4, l.count);
    int32_t expect = 10;
    for (ZListNode* n = l.head; n; n = n->next, expect += 10)
        EXPECT_EQ(expect, n->integer);
    EXPECT_EQ(40, l.tail->integer);
    l.Clear();
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_EQ(0, l.count);
    EXPECT_EQ(7, external);
}

ZVarValue Cell(uint32_t v) {
    ZVarValue c{};
    c.tag = kZVarUInt32;
    c.u = v;
    return c;
}

TEST(ZUIntHashMap, GrowsAtThreeQuarterLoad) {
    ZUIntHashMap m{};
    EXPECT_FALSE(m.Insert(1, Cell(1))); // no buckets yet
    ASSERT_TRUE(m.Init(0));
    EXPECT_EQ(5u, m.capacity);
    struct Step {
        uint32_t key;
        uint32_t capacityAfter;
    } steps[] = {{1, 5}, {2, 5}, {3, 5}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 20}};
    for (const Step& s : steps) {
        ASSERT_TRUE(m.Insert(s.key, Cell(s.key * 10)));
        EXPECT_EQ(s.capacityAfter, m.capacity) << s.key;
    }
    // Insert refuses a key that is present and keeps its value, so key 3 still gives 30 in the
    // loop below.
    EXPECT_FALSE(m.Insert(3, Cell(0)));
    for (uint32_t k = 1; k <= 8; ++k)
        EXPECT_EQ(k * 10, m.Get(k).u);
    // The tag tells a missing key from a stored zero, as the value is 0 in both cases.
    EXPECT_EQ(kZVarNone, m.Get(99).tag);
    EXPECT_EQ(0u, m.Get(99).u);
    m.FreeBuckets();
    EXPECT_EQ(nullptr, m.buckets);
    EXPECT_FALSE(m.Init(0x8000000));
}

// Random operations against std::map as the reference.
TEST(ZUIntHashMap, AgreesWithStdMap) {
    ZUIntHashMap m{};
    ASSERT_TRUE(m.Init(5));
    std::map<uint32_t, uint32_t> ref;
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        uint32_t key = rng() % 500 * 7919; // colliding keys share buckets
        uint32_t val = rng();
        switch (rng() % 4) {
        case 0:
            EXPECT_EQ(ref.count(key) == 0, m.Insert(key, Cell(val)));
            // emplace leaves an existing key alone, just as Insert does, so the reference needs no
            // check of its own.
            ref.emplace(key, val);
            break;
        case 1: {
            // Replace also adds a missing key and then returns an empty value. The old entry of
            // the reference must be looked up before ref[key] overwrites it.
            ZVarValue old = m.Replace(key, Cell(val));
            auto it = ref.find(key);
            EXPECT_EQ(it == ref.end() ? 0u : it->second, old.u);
            EXPECT_EQ(it == ref.end() ? kZVarNone : kZVarUInt32, old.tag);
            ref[key] = val;
            break;
        }
        case 2:
            EXPECT_EQ(ref.erase(key) == 1, m.Remove(key));
            break;
        default:
            EXPECT_EQ(ref.count(key) == 1, m.Contains(key));
            EXPECT_EQ(ref.count(key) ? ref[key] : 0u, m.Get(key).u);
        }
        ASSERT_EQ(int32_t(ref.size()), m.count);
    }
    m.Clear();
    EXPECT_EQ(0, m.count);
    EXPECT_NE(nullptr, m.buckets);
    // Unlike Init, which turns 0 into 5 buckets, Reset takes the number as given: 0 leaves none
    // and 17 gives 17.
    m.Reset(0);
    EXPECT_EQ(0u, m.capacity);
    m.Reset(17);
    EXPECT_EQ(17u, m.capacity);
    m.FreeBuckets();
}

} // namespace
