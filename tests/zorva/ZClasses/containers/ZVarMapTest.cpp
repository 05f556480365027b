/*
 * Checks maps and lists of tagged values that own strings, buffers and nested maps, mostly by
 * reading reference counts around each hand-over. An argument passed as an rvalue gives the
 * caller's reference to the container, and replacing the value or releasing the container drops
 * it. The string getters give the caller a reference of its own. Maps and lists are counted as
 * well and go away with their last Release.
 */
#include "ZVarMap.h"
#include "ZVarList.h"

#include "ZBytes.h"
#include "ZString.h"
#include "ZWString.h"

#include <gtest/gtest.h>

namespace {

// The header sits just before the data.
int32_t Refs(const ZBytes& b) {
    return reinterpret_cast<const ZBytesHeader*>(b.Data() - sizeof(ZBytesHeader))->refCount.load();
}

TEST(ZVarMap, BucketCountsForExpectedEntries) {
    struct Case {
        int32_t expected;
        uint32_t buckets;
    } cases[] = {{0, 5},     {5, 5},     {6, 7},     {7, 11},     {10, 11},
                 {11, 13},   {12, 13},   {13, 17},   {240, 241},  {241, 251},
                 {249, 251}, {250, 250}, {300, 300}, {1000, 1000}};
    for (const Case& c : cases) {
        ZVarMap* m = ZVarMap::Create(c.expected);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(c.buckets, m->table.capacity) << c.expected;
        m->Release();
    }
    EXPECT_EQ(nullptr, ZVarMap::Create(0x8000000));
    EXPECT_EQ(nullptr, ZVarMap::Create(-1));
}

TEST(ZVarMap, ReplacingKeepsKeyPlaceAndReleasesOldValue) {
    ZVarMap* m = ZVarMap::Create(0);
    ASSERT_NE(nullptr, m);
    ZString kept = ZString::FromCString("seven");
    ZString given = kept;
    EXPECT_EQ(2, ZStringBlockRefs(kept.Header()));
    m->SetInt32(3, -5);
    m->SetString(7, static_cast<ZString&&>(given));
    // Only the low 16 bits are kept, so 0x12345 is stored as 0x2345. SetUInt8 below cuts 0x1ff to
    // 0xff in the same way.
    m->SetUInt16(9, 0x12345);
    EXPECT_EQ(2, ZStringBlockRefs(kept.Header())); // moved in, not copied
    // A number replaces the string under key 7. The map must drop the string's reference, and the
    // key keeps its place between 3 and 9.
    m->SetUInt32(7, 77);
    EXPECT_EQ(1, ZStringBlockRefs(kept.Header()));
    ASSERT_EQ(3, m->Count());
    EXPECT_EQ(3, m->KeyAt(0));
    EXPECT_EQ(7, m->KeyAt(1));
    EXPECT_EQ(9, m->KeyAt(2));
    EXPECT_EQ(kZVarUInt32, m->Get(7).tag);
    EXPECT_EQ(77u, m->Get(7).u);
    EXPECT_EQ(-5, m->Get(3).i);
    EXPECT_EQ(0x2345u, m->Get(9).u);
    m->SetUInt8(3, 0x1ff);
    EXPECT_EQ(kZVarUInt8, m->Get(3).tag);
    EXPECT_EQ(0xffu, m->Get(3).u);
    EXPECT_EQ(kZVarNone, m->Get(100).tag);
    m->Release();
}

TEST(ZVarMap, EmptyStringsKeepTheirKind) {
    ZVarMap* m = ZVarMap::Create(4);
    ASSERT_NE(nullptr, m);
    m->SetString(1, ZString());
    // An empty C string is stored as a real, non-null string of length 0, while the null ZString
    // above is stored as a null pointer. Readers can tell them apart by IsNull.
    m->SetCString(2, "");
    m->SetCString(3, "text");
    EXPECT_EQ(nullptr, m->Get(1).p);
    EXPECT_NE(nullptr, m->Get(2).p);
    // Starting with text in out shows that GetString clears it for a null or missing entry instead
    // of leaving the old value.
    ZString out = ZString::FromCString("junk");
    m->GetString(1, out);
    EXPECT_TRUE(out.IsNull());
    m->GetString(2, out);
    EXPECT_FALSE(out.IsNull());
    EXPECT_EQ(0, out.Length());
    m->GetString(3, out);
    EXPECT_STREQ("text", out.CStr());
    m->GetString(99, out);
    EXPECT_TRUE(out.IsNull());
    m->GetString(3, out);
    m->Release();
    EXPECT_STREQ("text", out.CStr()); // the reference outlives the map
}

// A list holding a map holding a buffer: one release frees all three,
// and only once every reference is gone.
TEST(ZVarList, NestedReleaseFreesEverything) {
    ZBytes bytes = ZBytes::FromData("abc", 3);
    ZVarList* list = ZVarList::Create(0);
    ZVarMap* map = ZVarMap::Create(2);
    ASSERT_TRUE(list && map);
    ZBytes given = bytes;
    map->SetBytes(1, static_cast<ZBytes&&>(given));
    // One reference is held by bytes and one by the map, as given was moved from.
    EXPECT_EQ(2, Refs(bytes));

    ASSERT_TRUE(list->PushString(ZString::FromCString("entry")));
    // The list takes over the reference from Create, so the test must not release the map itself.
    ASSERT_TRUE(list->PushMap(map));
    list->AddRef();
    list->Release(); // one reference left: nothing freed
    EXPECT_EQ(2, list->Count());
    ZString s;
    list->GetString(0, s);
    EXPECT_STREQ("entry", s.CStr());
    // s still holds "entry" here, so the check also shows that a cell of another kind clears the
    // output.
    list->GetString(1, s); // a map, not a string
    EXPECT_TRUE(s.IsNull());
    list->GetString(5, s);
    EXPECT_TRUE(s.IsNull());
    // The last reference goes: the list releases the map, the map releases the buffer, and the
    // count of bytes falls to 1.
    list->Release();
    EXPECT_EQ(1, Refs(bytes));
}

} // namespace

namespace {

// Every owning tag gives its reference back exactly once.
TEST(ZVarCell, ReleaseDropsOwnedReferences) {
    ZString text = ZString::FromCString("abc");
    ZWString wide;
    text.ToWide(wide);
    ZBytes bytes = ZBytes::FromData("xy", 2);
    ZVarValue cells[] = {
        ZVarCell::FromString(ZString(text)),
        ZVarCell::FromWString(ZWString(wide)),
        ZVarCell::FromBytes(ZBytes(bytes)),
        ZVarCell::FromString(ZString()),
    };
    EXPECT_EQ(2, ZStringBlockRefs(text.Header()));
    EXPECT_EQ(2, ZStringBlockRefs(wide.Header()));
    EXPECT_EQ(2, Refs(bytes));
    EXPECT_EQ(nullptr, cells[3].p);
    for (ZVarValue& c : cells)
        ZVarCell::Release(&c);
    EXPECT_EQ(1, ZStringBlockRefs(text.Header()));
    EXPECT_EQ(1, ZStringBlockRefs(wide.Header()));
    EXPECT_EQ(1, Refs(bytes));
}

} // namespace
