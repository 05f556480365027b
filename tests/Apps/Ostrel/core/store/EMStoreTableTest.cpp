// The record tables: growth, limits, removal and clearing.
#include "EMStoreTable.h"

#include <gtest/gtest.h>

#include "EMAccount.h"
#include "EMMessage.h"
#include "EMStoreRecords.h"

namespace {

TEST(EMStoreTable, GrowsByDoublingFromSixteen) {
    // The limit 0 sets no cap that these 17 appends would reach, so growth here follows the
    // doubling alone: the first 16 records fill the first array, and the 17th takes it from 16
    // slots to 32.
    EMStoreTable<EMTag> t(0);
    for (int i = 0; i < 16; i++)
        ASSERT_NE(t.Append(), nullptr);
    EXPECT_EQ(t.capacity, 16);
    ASSERT_NE(t.Append(), nullptr);
    EXPECT_EQ(t.capacity, 32);
    EXPECT_EQ(t.count, 17);
}

TEST(EMStoreTable, LimitRefusesAndCapsCapacity) {
    // Doubling 16 slots would give 32, so the limit of 20 has to cut that growth short.
    EMStoreTable<EMTag> t(20);
    for (int i = 0; i < 20; i++)
        ASSERT_NE(t.Append(), nullptr) << i;
    EXPECT_EQ(t.capacity, 20); // never more slots than records allowed
    EXPECT_TRUE(t.IsFull());
    EXPECT_EQ(t.Append(), nullptr);
    EXPECT_EQ(t.count, 20);
    // Reserve refuses a size above the limit, yet a full table still accepts a size it already
    // has.
    EXPECT_FALSE(t.Reserve(21));
    EXPECT_TRUE(t.Reserve(20));
}

TEST(EMStoreTable, RemoveAtMovesLaterRecordsDownAndResetsTheFreedSlot) {
    EMStoreTable<EMTag> t(0);
    for (const char* id : {"a", "b", "c"})
        t.Append()->id = ZString::FromCString(id);
    // Valid indexes are 0 to 2 here; one on either side of that range is ignored and removes
    // nothing.
    t.RemoveAt(-1);
    t.RemoveAt(3);
    EXPECT_EQ(t.count, 3);
    t.RemoveAt(0);
    ASSERT_EQ(t.count, 2);
    EXPECT_STREQ(t.items[0].id.CStr(), "b");
    EXPECT_STREQ(t.items[1].id.CStr(), "c");
    EXPECT_TRUE(t.Append()->id.IsEmpty()); // no stale copy left behind
}

TEST(EMStoreTable, ClearKeepsOrReleasesTheArray) {
    EMStoreTable<EMRule> t(0);
    EMRule* r = t.Append();
    // Both fields are moved off their defaults so that the reused slot can show whether Clear
    // reset it.
    r->name = ZString::FromCString("x");
    r->enabled = false;
    t.Clear(false);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.capacity, 16);
    EXPECT_NE(t.items, nullptr);
    r = t.Append();
    EXPECT_EQ(r, t.items); // the same array, a default record again
    EXPECT_TRUE(r->name.IsEmpty());
    EXPECT_TRUE(r->enabled);
    EXPECT_STREQ(r->condField.CStr(), "FROM");
    t.Clear(false);
    t.Clear(false); // count 0: the array stays
    EXPECT_NE(t.items, nullptr);
    t.Clear(true);
    EXPECT_EQ(t.items, nullptr);
    EXPECT_EQ(t.capacity, 0);
}

TEST(EMStoreTable, RecordsSurviveGrowthWithTheirSecrets) {
    EMStoreTable<EMAccount> t(32);
    // Twenty records pass the first 16 slots, so the earlier ones must come through one growth
    // with their strings intact.
    for (int i = 0; i < 20; i++) {
        EMAccount* a = t.Append();
        ZString::Format(a->id, "acc-%d", i);
        ZString::Format(a->passwordOrToken, "secret-%d", i);
    }
    ASSERT_EQ(t.capacity, 32);
    EXPECT_STREQ(t.items[3].id.CStr(), "acc-3");
    EXPECT_STREQ(t.items[19].passwordOrToken.CStr(), "secret-19");
    t.RemoveAt(0);
    // After the first record goes, index i holds secret i + 1, so index 18 now has secret-19.
    EXPECT_STREQ(t.items[0].passwordOrToken.CStr(), "secret-1");
    EXPECT_STREQ(t.items[18].passwordOrToken.CStr(), "secret-19");
    EXPECT_EQ(t.count, 19);
}

TEST(EMStoreTable, FreshSlotsHoldDefaultMessages) {
    EMStoreTable<EMMessage> t(50000);
    EMMessage* m = t.Append();
    EXPECT_TRUE(m->bodyLoaded);
    EXPECT_FALSE(m->bodyUnavailable);
    EXPECT_EQ(m->priority, 3);
    EXPECT_STREQ(m->spfStatus.CStr(), "PASS");
    // Doubling from 16 passes 32768, which is too small for 40000, and the next step is cut to the
    // limit.
    ASSERT_TRUE(t.Reserve(40000));
    EXPECT_EQ(t.capacity, 50000); // 65536 would be past the limit
}

} // namespace
