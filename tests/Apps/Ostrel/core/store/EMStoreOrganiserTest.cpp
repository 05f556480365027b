// Contacts, events, signatures and tags share one save and delete pattern:
// tested as one table over the four kinds. Then what is particular to each:
// events by uid, folders, and the JSON lists the page reads.
#include "EMMailDomain.h"
#include "EMMailFixture.h"
#include "ZTestSupport.h"

#include <functional>

namespace {

using namespace emstoretest;

// One record kind as the shared tests drive it. `text` is the field the
// kind requires (contact email, event title, signature and tag name).
struct Kind {
    // Label for SCOPED_TRACE, so a failure in the shared loops tells which kind it was.
    const char* name;
    // What a new id starts with, before the "-".
    const char* prefix;
    int32_t limit;
    // This and the next two are the exact error texts, compared whole.
    const char* missing;
    const char* notFound;
    const char* full;
    // An empty id asks for a new record, any other id must name an existing one.
    std::function<bool(const std::string& id, const std::string& text, ZString* outId,
                       ZString* error)>
        save;
    // Takes a raw pointer so that a null id can be tried too.
    std::function<bool(const char* id)> remove;
    std::function<int32_t()> count;
    // Index into the table, unchecked: it must be below count().
    std::function<std::string(int32_t)> idAt;
    std::function<std::string(int32_t)> textAt;
    // Appends a record straight into the table (filling it to its limit).
    std::function<void(const std::string& id)> append;
};

// Pointers to members pick the table in the store and the required field in the record, so one
// body serves four record types. The lambdas capture these pointers by value and can outlive this
// call.
template <class Record>
Kind MakeKind(const char* name, const char* prefix, const char* missing, const char* notFound,
              const char* full, EMStoreTable<Record> EMStoreBlock::*table, ZString Record::*text,
              bool (*save)(const Record&, ZString*, ZString*), bool (*remove)(const char*)) {
    // Filled by position in the order of the fields above: the 0 and the empty braces stand for
    // limit, save, count, idAt, textAt and append, which are set below. A new field in Kind needs
    // a place here as well.
    Kind k{name, prefix, 0, missing, notFound, full, {}, remove, {}, {}, {}, {}};
    k.limit = (EMStoreState().*table).limit;
    k.save = [=](const std::string& id, const std::string& value, ZString* outId, ZString* error) {
        // Apart from id and the required field the record keeps its defaults, so replacing through
        // this sends defaults for the rest.
        Record r;
        r.id = Z(id);
        r.*text = Z(value);
        return save(r, outId, error);
    };
    // Asks EMStoreState() anew at each call instead of holding on to a table, so the same Kind
    // still answers after Restart().
    k.count = [=] { return (EMStoreState().*table).count; };
    k.idAt = [=](int32_t i) { return Str((EMStoreState().*table).items[i].id); };
    k.textAt = [=](int32_t i) { return Str((EMStoreState().*table).items[i].*text); };
    k.append = [=](const std::string& id) {
        Record* r = (EMStoreState().*table).Append();
        ASSERT_NE(r, nullptr);
        // The id doubles as the required text, so a filler row is not empty in that field. No id
        // is drawn and no check of the save is run.
        r->id = Z(id);
        r->*text = Z(id);
    };
    return k;
}

// Needs the store to be up, as MakeKind reads the table limits from it at once.
std::vector<Kind> Kinds() {
    return {
        MakeKind<EMContact>("contact", "ct", "Contact address missing", "Contact not found",
                            "Too many contacts", &EMStoreBlock::contacts, &EMContact::email,
                            EMStore::SaveContact, EMStore::DeleteContact),
        MakeKind<EMEvent>("event", "ev", "Event title missing", "Event not found",
                          "Too many events", &EMStoreBlock::events, &EMEvent::title,
                          EMStore::SaveEvent, EMStore::DeleteEvent),
        MakeKind<EMSignature>("signature", "sig", "Signature name missing", "Signature not found",
                              "Too many signatures", &EMStoreBlock::signatures, &EMSignature::name,
                              EMStore::SaveSignature, EMStore::DeleteSignature),
        MakeKind<EMTag>("tag", "tag", "Tag name missing", "Tag not found", "Too many tags",
                        &EMStoreBlock::tags, &EMTag::name, EMStore::SaveTag, EMStore::DeleteTag)};
}

class EMStoreOrganiser : public StoreTest {};

TEST_F(EMStoreOrganiser, SaveReplaceDeleteAndRefuseForEveryKind) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        // Counts and indexes are taken from here because a table need not start empty. The two new
        // records land at before and before + 1.
        int32_t before = k.count();
        ZString first, second, error;
        ASSERT_TRUE(k.save("", "one@x.test", &first, &error)) << Str(error);
        // The same text again gives a second record: the email, title or name is no key, only the
        // id is.
        ASSERT_TRUE(k.save("", "one@x.test", &second, &error)) << Str(error);
        // rfind from position 0 finds the prefix at the very start or not at all, so 0 means
        // "starts with".
        EXPECT_EQ(Str(first).rfind(std::string(k.prefix) + "-", 0), 0u) << Str(first);
        EXPECT_NE(Str(first), Str(second));
        EXPECT_EQ(k.count(), before + 2);

        // Saving under a known id overwrites that row in place: same id handed back, same index,
        // same count.
        ZString again;
        ASSERT_TRUE(k.save(Str(first), "two@x.test", &again, &error));
        EXPECT_EQ(Str(again), Str(first));
        EXPECT_EQ(k.count(), before + 2);
        EXPECT_EQ(k.idAt(before), Str(first));
        EXPECT_EQ(k.textAt(before), "two@x.test");

        // Refusals change nothing and spend no id.
        std::string settings = Settings();
        // Read after the saves above, so nothing but the refused calls lies between these readings
        // and the checks after the loop.
        int32_t seq = S().nextSeq;
        struct Refusal {
            std::string id, text;
            const char* error;
        };
        // The text is required for a new record and for a known one alike. An unknown id is
        // refused whether or not it has the form of this kind's ids, never taken as the id of a
        // new record.
        const Refusal refusals[] = {{"", "", k.missing},
                                    {Str(first), "", k.missing},
                                    {std::string(k.prefix) + "-9999", "x@x.test", k.notFound},
                                    {"made-up", "x@x.test", k.notFound}};
        for (const Refusal& r : refusals) {
            // A marker, to show that a refused save does not write to outId.
            ZString id = Z("untouched");
            EXPECT_FALSE(k.save(r.id, r.text, &id, &error)) << r.id;
            EXPECT_EQ(Str(error), r.error);
            EXPECT_EQ(Str(id), "untouched");
        }
        EXPECT_EQ(S().nextSeq, seq);
        EXPECT_EQ(Settings(), settings);
        EXPECT_EQ(k.count(), before + 2);

        // Kept across a restart, then deleted (first match only, once).
        Restart();
        // Every step so far is read back from disk here, including the replaced text, so a save
        // that changed memory alone would fail.
        EXPECT_EQ(k.count(), before + 2);
        EXPECT_EQ(k.textAt(before), "two@x.test");
        // Null and empty ids are refused, not taken as "the first" or "all of them".
        EXPECT_FALSE(k.remove(nullptr));
        EXPECT_FALSE(k.remove(""));
        EXPECT_TRUE(k.remove(Str(first).c_str()));
        EXPECT_FALSE(k.remove(Str(first).c_str()));
        EXPECT_EQ(k.count(), before + 1);
        // The rows behind a deleted one move up: second was at before + 1 and is now at before.
        EXPECT_EQ(k.idAt(before), Str(second));
        // The delete has to be on disk as well, or first would come back here.
        Restart();
        EXPECT_EQ(k.count(), before + 1);
    }
}

TEST_F(EMStoreOrganiser, FullTablesRefuseNewRecordsButReplace) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        // count() goes into the id, which keeps the ids apart: a contact table that starts empty
        // gets ct-x0, ct-x1 and so on.
        while (k.count() < k.limit)
            k.append(std::string(k.prefix) + "-x" + std::to_string(k.count()));
        ZString id, error;
        EXPECT_FALSE(k.save("", "new@x.test", &id, &error));
        EXPECT_EQ(Str(error), k.full);
        // The limit holds for new records alone: with no free slot left, a save under a known id
        // still goes through, here for the last row.
        std::string last = k.idAt(k.limit - 1);
        EXPECT_TRUE(k.save(last, "replaced@x.test", &id, &error)) << Str(error);
        EXPECT_EQ(k.textAt(k.limit - 1), "replaced@x.test");
    }
}

TEST_F(EMStoreOrganiser, DefaultsOnSave) {
    ZString id;
    EMContact c;
    c.email = Z("c@x.test");
    ASSERT_TRUE(EMStore::SaveContact(c, &id));
    // A reference into the table, read before the next save; only the email was given, so colour
    // and group are what the store filled in.
    const EMContact& sc = S().contacts.items[0];
    EXPECT_EQ(Str(sc.avatarColor), "#2563EB");
    EXPECT_EQ(Str(sc.groupName), "研发团队");
    // With its id set the same record now replaces the stored one instead of adding a second.
    c.id = id;
    c.interactionCount = 7; // the caller's, stored as given
    c.lastInteractionSec = 1234;
    c.groupName = Z("Sales");
    ASSERT_TRUE(EMStore::SaveContact(c, nullptr));
    EXPECT_EQ(S().contacts.items[0].interactionCount, 7);
    EXPECT_EQ(S().contacts.items[0].lastInteractionSec, 1234);
    EXPECT_EQ(Str(S().contacts.items[0].groupName), "Sales");

    EMEvent e;
    e.title = Z("Review");
    ASSERT_TRUE(EMStore::SaveEvent(e, &id));
    // No uid was given, so the store builds one from the new id and the mail domain.
    EXPECT_EQ(Str(S().events.items[0].uid), Str(id) + "@" + kEMMailDomain);

    EMTag t;
    t.name = Z("Later");
    ASSERT_TRUE(EMStore::SaveTag(t, &id));
    // New tags go to the end, so the last row is ours however many tags the store starts with.
    EXPECT_EQ(Str(S().tags.items[S().tags.count - 1].color), "#2563EB");
}

// Events are told apart by id alone: two may share a UID, and a save with
// an id changes that event and keeps what only the store knows of it.
TEST_F(EMStoreOrganiser, EventsAreToldApartById) {
    EMEvent e;
    e.title = Z("Planning");
    e.uid = Z("meeting-1@peer.test");
    ZString first, again, error;
    ASSERT_TRUE(EMStore::SaveEvent(e, &first));
    e.title = Z("Planning (copy)");
    ASSERT_TRUE(EMStore::SaveEvent(e, &again)); // no id, same uid: another event
    EXPECT_NE(Str(again), Str(first));
    // ASSERT, because items[1] is read next.
    ASSERT_EQ(S().events.count, 2);
    EXPECT_EQ(Str(S().events.items[0].title), "Planning");
    EXPECT_EQ(Str(S().events.items[1].title), "Planning (copy)");
    EXPECT_EQ(Str(S().events.items[1].uid), "meeting-1@peer.test");

    // A save with an id changes that event alone; its uid, version and
    // origin stay the store's.
    S().events.items[1].sequence = 3;
    // e never got the 3 set in the table, and its uid is changed here on purpose, so the values
    // found below can only be those the store kept.
    e.id = again;
    e.uid = Z("other@peer.test");
    e.title = Z("Planning (third)");
    // Writes over first: from here on it holds the id of the second event, hence the comparison
    // with again.
    ASSERT_TRUE(EMStore::SaveEvent(e, &first, &error)) << Str(error);
    EXPECT_EQ(Str(first), Str(again));
    EXPECT_EQ(Str(S().events.items[0].title), "Planning");
    EXPECT_EQ(Str(S().events.items[1].title), "Planning (third)");
    EXPECT_EQ(Str(S().events.items[1].uid), "meeting-1@peer.test");
    EXPECT_EQ(S().events.items[1].sequence, 3);
    EXPECT_EQ(Str(S().events.items[1].origin), "here");

    // An id of the caller's own is never stored, whatever the uid.
    e.id = Z("ev-made-up");
    // Two stored events have this uid, yet the save is refused: an unknown id does not fall back
    // to a match by uid.
    e.uid = Z("meeting-1@peer.test");
    EXPECT_FALSE(EMStore::SaveEvent(e, &first, &error));
    EXPECT_EQ(Str(error), "Event not found");
    EXPECT_EQ(S().events.count, 2);
}

TEST_F(EMStoreOrganiser, FoldersAreAppendedAndOnlyUserFoldersRemoved) {
    ZString id, error;
    // A new store holds 8 folders, so the first one created is at index 8 and the second at 9. The
    // fixed id and order below rest on this start.
    ASSERT_EQ(S().folders.count, 8);
    EXPECT_FALSE(EMStore::CreateFolder("", nullptr, &id, &error));
    EXPECT_EQ(Str(error), "Folder name missing");
    // A null name is refused like an empty one.
    EXPECT_FALSE(EMStore::CreateFolder(nullptr, nullptr, &id, &error));
    ASSERT_TRUE(EMStore::CreateFolder("客户", nullptr, &id, &error));
    const EMFolder& f = S().folders.items[8];
    EXPECT_EQ(Str(f.id), Str(id));
    EXPECT_EQ(Str(f.id), "fld-2001");
    EXPECT_EQ(f.order, 209);
    EXPECT_EQ(Str(f.name), "客户");
    // One name is given and serves for both languages; a null colour gives the default.
    EXPECT_EQ(Str(f.nameEn), "客户");
    EXPECT_EQ(Str(f.accountId), "*");
    EXPECT_EQ(Str(f.role), "custom");
    EXPECT_EQ(Str(f.icon), "folder");
    EXPECT_EQ(Str(f.color), "#2563EB");
    // The out pointers may be left out.
    ASSERT_TRUE(EMStore::CreateFolder("Red", "#FF0000", nullptr));
    EXPECT_EQ(Str(S().folders.items[9].color), "#FF0000");
    EXPECT_EQ(S().folders.items[9].order, 210);

    Restart();
    ASSERT_EQ(S().folders.count, 10);
    EXPECT_EQ(S().folders.items[8].order, 209);

    // Built-in names, an empty id and an id nobody has are all refused, and the count stays at 10.
    for (const char* system : {"INBOX", "TRASH", "STARRED", "", "fld-9999"})
        EXPECT_FALSE(EMStore::DeleteFolder(system)) << system;
    EXPECT_FALSE(EMStore::DeleteFolder(nullptr));
    EXPECT_EQ(S().folders.count, 10);

    // Its mail stays in the table: under ALL_MAIL, in no folder view.
    AddAccount("acc-1", "me@x.test");
    // The message goes in before the folder is deleted, so the delete meets a folder with mail in
    // it.
    AddMessage("msg-1", "acc-1", "fld-2001");
    ASSERT_TRUE(EMStore::DeleteFolder("fld-2001"));
    EXPECT_EQ(S().folders.count, 9);
    EMMessageQuery q;
    q.folderId = Z("ALL_MAIL");
    q.limit = 10;
    EXPECT_EQ(Ids(Query(q)), std::vector<std::string>{"msg-1"});
    // Goes through the folders that are left: the message must not have moved to one of them, the
    // inbox included.
    for (int32_t i = 0; i < S().folders.count; i++) {
        q.folderId = S().folders.items[i].id;
        EXPECT_TRUE(Ids(Query(q)).empty()) << Str(q.folderId);
    }

    // Fills up to 511 by appending directly, so the next create takes slot 512 and the one after
    // it is refused. The ASSERT also ends the loop, which would not stop by itself if a row were
    // refused.
    while (S().folders.count < 511)
        ASSERT_NE(EMStore::AppendFolder(), nullptr);
    ASSERT_TRUE(EMStore::CreateFolder("the last", nullptr, nullptr));
    EXPECT_FALSE(EMStore::CreateFolder("one more", nullptr, &id, &error));
    EXPECT_EQ(Str(error), "Too many folders");
}

} // namespace
