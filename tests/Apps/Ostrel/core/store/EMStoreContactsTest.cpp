// Addresses against contacts (whole address, any case, never a piece of
// one), the harvest of correspondents, and tag lists.
#include "EMStoreFixture.h"

namespace {

using namespace emstoretest;

// Two contacts hold the same address in different case but with different flags, so the flags that
// come back tell which contact was used.
class EMStoreContacts : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        EMContact* bob = EMStore::AppendContact();
        bob->id = Z("ct-2001");
        bob->email = Z("bob@x.test");
        bob->isVip = true;
        bob->isBlacklisted = true;
        EMContact* again = EMStore::AppendContact(); // later contacts never decide
        again->id = Z("ct-2002");
        again->email = Z("BOB@X.TEST");
        again->isWhitelisted = true;
    }
};

TEST_F(EMStoreContacts, LookupComparesWholeAddresses) {
    struct Case {
        const char* address;
        bool found;
    };
    const Case cases[] = {{".", false},
                          {"@", false},
                          {"bob@x.test.evil.net", false},
                          {"BOB@x.test", true},
                          {" bob@x.test ", true},
                          {"ob@x.test", false},
                          {"bob@x.tes", false},
                          {"", false},
                          {"bob@x.test", true}};
    for (const Case& c : cases) {
        // vip and white start as true, so an address that is not found has to clear them; black
        // starts as false, so a match has to set it.
        bool vip = true, white = true, black = false;
        EXPECT_EQ(EMStore::LookupContactFlags(c.address, &vip, &white, &black), c.found)
            << c.address;
        EXPECT_EQ(vip, c.found) << c.address;
        EXPECT_EQ(black, c.found) << c.address;
        EXPECT_FALSE(white) << c.address; // the first contact decides
    }
    // A null address is simply not found, and each flag pointer may be null when the caller only
    // wants to know whether the contact exists.
    EXPECT_FALSE(EMStore::LookupContactFlags(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(EMStore::LookupContactFlags("bob@x.test", nullptr, nullptr, nullptr));
}

TEST_F(EMStoreContacts, HarvestCountsKnownAndAddsNewCorrespondents) {
    struct Case {
        const char* name;
        const char* address;
        int32_t contacts; // afterwards
        int32_t bobCount;
    };
    // The cases build on one another, as contacts and counts carry over. An address needs
    // something before the "@" and a dot in its domain. Automatic senders are refused in any case
    // of letters, but "postmaster" only as the whole local part, so postmaster.team is added.
    // Spaces and case do not keep Bob from being recognised.
    const Case cases[] = {
        {"X", ".", 2, 0},
        {"X", "@", 2, 0},
        {"X", "@x.test", 2, 0},
        {"X", "alice@localhost", 2, 0},
        {"X", "", 2, 0},
        {nullptr, nullptr, 2, 0},
        {"X", "noreply@x.test", 2, 0},
        {"X", "Mail-No-Reply@x.test", 2, 0},
        {"X", "PostMaster@x.test", 2, 0},
        {"Bob", " BOB@x.test ", 2, 1},
        {"Bob", "bob@x.test", 2, 2},
        {"Evil", "bob@x.test.evil.net", 3, 2},
        {"", "carol@c.test", 4, 2},
        {nullptr, "postmaster.team@x.test", 5, 2},
    };
    for (const Case& c : cases) {
        EMStore::HarvestContact(c.name, c.address);
        EXPECT_EQ(S().contacts.count, c.contacts) << (c.address ? c.address : "null");
        EXPECT_EQ(S().contacts.items[0].interactionCount, c.bobCount);
    }
    EXPECT_GT(S().contacts.items[0].lastInteractionSec, 0);
    // The second contact with Bob's address is not counted; as in the lookup, the first match
    // wins.
    EXPECT_EQ(S().contacts.items[1].interactionCount, 0);
    // Index 3 follows the two contacts from SetUp and Evil. Harvested with an empty name, carol is
    // named after the part before the "@".
    const EMContact& carol = S().contacts.items[3];
    EXPECT_EQ(Str(carol.id), "ct-2002");
    EXPECT_EQ(Str(carol.name), "carol");
    EXPECT_EQ(Str(carol.email), "carol@c.test");
    EXPECT_EQ(Str(carol.groupName), "往来联系人");
    EXPECT_EQ(Str(carol.avatarColor), "#0EA5E9");
    EXPECT_EQ(carol.interactionCount, 1);
    EXPECT_EQ(Str(S().contacts.items[2].name), "Evil");
}

TEST_F(EMStoreContacts, HarvestStopsAtAFullAddressBook) {
    // Fills the book to its limit with distinct addresses, so the harvest below can match none of
    // them and would have to add a contact.
    while (S().contacts.count < kEMMaxContacts)
        EMStore::AppendContact()->email = Z("c" + std::to_string(S().contacts.count) + "@x.test");
    int32_t seq = S().nextSeq;
    EMStore::HarvestContact("New", "new@x.test");
    EXPECT_EQ(S().contacts.count, kEMMaxContacts);
    // The harvest gives up before it takes an id, so a full book does not use up numbers.
    EXPECT_EQ(S().nextSeq, seq);
    // A full book only stops new contacts; known ones are still counted.
    EMStore::HarvestContact("Bob", "bob@x.test");
    EXPECT_EQ(S().contacts.items[0].interactionCount, 1);
}

TEST(EMStoreTagList, WholeEntries) {
    struct Case {
        const char* list;
        const char* tag;
        bool contains;
        const char* added;
        const char* removed;
    };
    // Tags are separated by "|" and compared whole, so "b" is not found in "a|bc". Adding a tag
    // that is present changes nothing, and removing drops every copy: "b|b" becomes empty. An
    // empty tag is not found or added, but removing it drops empty entries, so "a||b" becomes
    // "a|b". Removal compares single entries, so the tag "a|b" matches none of them.
    const Case cases[] = {
        {"a", "b", false, "a|b", "a"},        {"", "b", false, "b", ""},
        {"a|b", "b", true, "a|b", "a"},       {"a|bc", "b", false, "a|bc|b", "a|bc"},
        {"a|b|c", "b", true, "a|b|c", "a|c"}, {"a||b", "", false, "a||b", "a|b"},
        {"a", "", false, "a", "a"},           {"b|b", "b", true, "b|b", ""},
        {"ab|a", "a", true, "ab|a", "ab"},    {"x|a|b|y", "a|b", true, "x|a|b|y", "x|a|b|y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EMStore::TagListContains(c.list, c.tag), c.contains) << c.list << " " << c.tag;
        ZString out;
        // The same output string serves both calls, so each must replace what the last one left
        // there.
        EMStore::TagListAdd(out, c.list, c.tag);
        EXPECT_EQ(Str(out), c.added) << c.list << " + " << c.tag;
        EMStore::TagListRemove(out, c.list, c.tag);
        EXPECT_EQ(Str(out), c.removed) << c.list << " - " << c.tag;
    }
    EXPECT_FALSE(EMStore::TagListContains(nullptr, "a"));
    EXPECT_FALSE(EMStore::TagListContains("a", nullptr));
}

} // namespace
