// The mail records: defaults, copies that share strings, moves that exchange
// them (ASan reports any string released twice or never), and the account
// secrets, which must be zeroed before their memory is given back.
#include <cstdlib>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "EMAccount.h"
#include "EMCompose.h"
#include "EMContact.h"
#include "EMEvent.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMProviderPreset.h"
#include "EMRecordArray.h"
#include "ZAllocator.h"
#include "ZAllocatorSlot.h"
#include "ZThreadLocals.h"

namespace {

ZString S(const char* text) {
    return ZString::FromCString(text);
}

TEST(EMRecords, Defaults) {
    EMMessage m;
    EXPECT_EQ(m.priority, 3);
    EXPECT_TRUE(m.bodyLoaded);
    for (const ZString* verdict : {&m.spfStatus, &m.dkimStatus, &m.dmarcStatus})
        EXPECT_STREQ(verdict->CStr(), "PASS");
    EXPECT_EQ(m.attachmentCount, 0);
    for (const EMAttachment& a : m.attachments) {
        EXPECT_TRUE(a.fileName.IsEmpty() && a.sha256.IsEmpty() && a.dataBase64.IsEmpty());
        EXPECT_FALSE(a.isInline);
        EXPECT_EQ(a.sizeBytes, 0u);
    }
    EXPECT_FALSE(m.isRead || m.isStarred || m.isDraft || m.hasCalendarInvite);

    EMAccount acc;
    EXPECT_EQ(acc.recvPort, 993);
    EXPECT_EQ(acc.smtpPort, 465);
    EXPECT_TRUE(acc.keepCopyOnServer);
    EXPECT_FALSE(acc.allowInsecureTls);
    EXPECT_EQ(acc.proxyPort, 0);

    EMEvent ev;
    EXPECT_EQ(ev.reminderMin, 15);
    EXPECT_STREQ(ev.status.CStr(), "CONFIRMED");
    EXPECT_STREQ(ev.rsvp.CStr(), "ACCEPTED");
    EXPECT_STREQ(ev.color.CStr(), "#2563EB");

    EMCompose c;
    EXPECT_EQ(c.priority, 3);
    EXPECT_EQ(c.attachmentCount, 0);
    EMProtoTrace t;
    EXPECT_FALSE(t.ok);
    EMContact ct;
    EXPECT_EQ(ct.interactionCount, 0);
}

TEST(EMRecords, MessageCopyTakesEverySlotAndSharesStrings) {
    EMMessage source;
    source.subject = S("Quarterly report");
    source.attachmentCount = 2;
    // Fills every slot although attachmentCount says 2, so the checks below show that a copy takes
    // the slots past the count as well.
    for (int i = 0; i < kEMMaxAttachments; i++) {
        source.attachments[i].fileName = S(("file-" + std::to_string(i)).c_str());
        source.attachments[i].sizeBytes = uint64_t(i) * 10;
    }
    EMMessage target;
    // Gives Assign an existing string to replace, not just an empty target.
    target.subject = S("old");
    EMMessage::Assign(target, source);
    EXPECT_EQ(target.subject.CStr(), source.subject.CStr()); // one block, shared
    for (int i = 0; i < kEMMaxAttachments; i++) {
        EXPECT_STREQ(target.attachments[i].fileName.CStr(), ("file-" + std::to_string(i)).c_str());
        EXPECT_EQ(target.attachments[i].sizeBytes, uint64_t(i) * 10);
    }
    EMMessage copy(source);
    // Equal pointers mean the string block is shared; slot 15 lies well past the count of 2.
    EXPECT_EQ(copy.attachments[15].fileName.CStr(), source.attachments[15].fileName.CStr());
    EXPECT_EQ(copy.attachmentCount, 2);
}

// The slots exist only once written; a copy gets slots of its own (a change
// to it leaves the source alone) and a copy of a record without slots
// empties the target's.
TEST(EMRecords, MessageAttachmentSlotsAreMadeOnWriteAndCopiedWhole) {
    EMMessage m;
    // Reading through a const reference does not make the slots, while indexing the non-const
    // record may. The reads that must leave the record as it is go through this view.
    const EMMessage& view = m;
    EXPECT_STREQ(view.attachments[15].fileName.CStr(), "");
    EXPECT_FALSE(m.attachments.IsMade());
    EMMessage bare(m);
    EXPECT_FALSE(bare.attachments.IsMade());

    m.attachments[2].fileName = S("plan.pdf");
    ASSERT_TRUE(m.attachments.IsMade());
    EMMessage copy(m);
    // Writes to a slot that the source also has, then to one the source left at its default, to
    // show that neither change reaches the source.
    copy.attachments[2].fileName = S("other.pdf");
    copy.attachments[7].isInline = true;
    EXPECT_STREQ(view.attachments[2].fileName.CStr(), "plan.pdf");
    EXPECT_FALSE(view.attachments[7].isInline);

    EMMessage::Assign(copy, bare);
    EXPECT_FALSE(copy.attachments.IsMade());
    // The cast picks the const access again, so this read does not itself make the slots that were
    // just found empty.
    EXPECT_STREQ(static_cast<const EMMessage&>(copy).attachments[2].fileName.CStr(), "");

    EMMessage::Assign(bare, m);
    // The slots are two separate sets at different addresses, yet the strings inside them still
    // share one block, as the next check shows.
    EXPECT_NE(&bare.attachments[2], &m.attachments[2]);
    EXPECT_EQ(bare.attachments[2].fileName.CStr(), m.attachments[2].fileName.CStr());
    // Drops only this record's slots. The copy in bare holds its own set and its own hold on the
    // string, so its file name survives.
    m.attachments.Release();
    EXPECT_FALSE(m.attachments.IsMade());
    EXPECT_STREQ(view.attachments[2].fileName.CStr(), "");
    EXPECT_STREQ(bare.attachments[2].fileName.CStr(), "plan.pdf");
}

TEST(EMRecords, MoveAssignExchangesStrings) {
    EMMessage a, b;
    a.subject = S("subject A");
    a.attachments[3].dataBase64 = S("QUFB");
    b.subject = S("subject B");
    b.htmlBody = S("<p>B</p>");
    b.isRead = true;
    b.attachmentCount = 1;
    b.attachments[0].fileName = S("b.pdf");
    // Both addresses are taken before the move, so the checks can tell an exchange of the string
    // blocks from a copy of equal text.
    const char* aSubject = a.subject.CStr();
    const char* bSubject = b.subject.CStr();
    EMMessage::MoveAssign(a, b);
    EXPECT_EQ(a.subject.CStr(), bSubject);
    EXPECT_EQ(b.subject.CStr(), aSubject);
    EXPECT_STREQ(a.htmlBody.CStr(), "<p>B</p>");
    EXPECT_STREQ(a.attachments[0].fileName.CStr(), "b.pdf");
    // Slot 3 was written only in a, so finding it in b shows that the attachments are exchanged
    // along with the strings, not just overwritten.
    EXPECT_STREQ(b.attachments[3].dataBase64.CStr(), "QUFB");
    EXPECT_TRUE(a.isRead);
    EXPECT_EQ(a.attachmentCount, 1);
    EMMessage::MoveAssign(a, a); // a record moved onto itself stays whole
    EXPECT_STREQ(a.subject.CStr(), "subject B");

    EMCompose c1, c2;
    c2.attachments[15].localPath = S("/tmp/x");
    c1.toList = S("ann@example.com");
    EMCompose::MoveAssign(c1, c2);
    EXPECT_STREQ(c1.attachments[15].localPath.CStr(), "/tmp/x");
    EXPECT_STREQ(c2.toList.CStr(), "ann@example.com");

    EMEvent e1, e2;
    e2.title = S("Standup");
    EMEvent::MoveAssign(e1, e2);
    EXPECT_STREQ(e1.title.CStr(), "Standup");
    // The source is left with the target's former values, here the default status, and not with
    // empty strings.
    EXPECT_STREQ(e2.status.CStr(), "CONFIRMED");
}

// Serves from glibc and, before each free, looks for a marker in the block.
class WipeWatcher final : public ZAllocator {
public:
    // The text to look for in blocks being freed; null turns the search off. The watcher keeps
    // only the pointer, so the text must outlive its use.
    const char* marker = nullptr;
    int markerSeenOnFree = 0;
    int frees = 0;

    // A request for 0 bytes takes 1, so that malloc returns a real block, but is recorded with
    // size 0, so nothing in it is searched.
    void* Alloc(uint64_t size) override { return Remember(malloc(size ? size : 1), size); }
    void* Realloc(void* p, uint64_t size) override {
        // The old address is dropped first, since realloc may release it and a later allocation
        // may get the same one.
        Forget(p);
        return Remember(realloc(p, size ? size : 1), size);
    }
    void* Calloc(int32_t count, uint64_t size) override { return CallocViaAlloc(count, size); }
    void Free(void* p) override {
        if (!p) return;
        // A block the watcher did not record gives size 0, so the search below reads nothing from
        // it. That covers a block allocated before the watcher was bound.
        uint64_t size = Forget(p);
        // The search has to come before free, because the block may not be read afterwards. strlen
        // leaves out the closing zero, so the marker is also found in the middle of longer text.
        if (marker && memmem(p, size, marker, strlen(marker))) markerSeenOnFree++;
        frees++;
        free(p);
    }

private:
    // The number of live blocks that can be recorded at once. Further blocks are still served but
    // not searched, so a test has to stay below this for its counts to mean something.
    static constexpr int kSlots = 4096;
    void* Remember(void* p, uint64_t size) {
        for (int i = 0; p && i < kSlots; i++)
            if (!m_blocks[i]) {
                m_blocks[i] = p;
                m_sizes[i] = size;
                break;
            }
        return p;
    }
    // Clears only the pointer, which is what marks an entry as free; the size stays behind and is
    // overwritten when Remember reuses the entry.
    uint64_t Forget(void* p) {
        for (int i = 0; p && i < kSlots; i++)
            if (m_blocks[i] == p) {
                m_blocks[i] = nullptr;
                return m_sizes[i];
            }
        return 0;
    }
    // Entry i here and in m_sizes describe the same block. The fixed arrays let the watcher do its
    // bookkeeping without allocating anything itself.
    void* m_blocks[kSlots] = {};
    uint64_t m_sizes[kSlots] = {};
};

// Binds this thread to allocator slot 1 holding the watcher for one scope.
class WatchScope {
public:
    explicit WatchScope(ZAllocator* a)
        : m_saved(ZAllocatorSlot::Get(1)), m_savedSlot(ZThreadLocals::Current().allocatorSlot) {
        // The slot is filled before the thread is switched to it, so no allocation by this thread
        // goes to the slot's former allocator. The destructor undoes both steps in reverse order.
        gZAllocatorSlots[1].allocator.store(a);
        ZAllocator::SetThreadSlot(1);
    }
    ~WatchScope() {
        ZAllocator::SetThreadSlot(m_savedSlot);
        gZAllocatorSlots[1].allocator.store(m_saved);
    }

private:
    ZAllocator* m_saved;
    uint32_t m_savedSlot;
};

// These marker texts are static arrays, so the markers themselves never pass through the watched
// allocator. They differ from each other, so a hit points to one field.
constexpr char kPassword[] = "hunter2-correct-horse";
constexpr char kProxyPassword[] = "proxy-battery-staple";
constexpr char kUser[] = "visible-user-name";

TEST(EMRecords, AccountSecretsAreZeroedBeforeRelease) {
    WipeWatcher watcher;
    {
        WatchScope scope(&watcher);
        auto* acc = new EMAccount;
        acc->passwordOrToken = S(kPassword);
        acc->username = S(kUser);
        // Set just before the delete, so only blocks freed from here on are searched for the
        // password.
        watcher.marker = kPassword;
        delete acc;
        EXPECT_EQ(watcher.markerSeenOnFree, 0);

        // Shared secret: the first holder only lets go, the last one wipes.
        EMAccount* a = new EMAccount;
        a->proxyPassword = S(kProxyPassword);
        EMAccount* b = new EMAccount(*a);
        watcher.marker = kProxyPassword;
        // Releasing the first holder must not wipe the shared block, since b still reads the
        // password from it.
        delete a;
        EXPECT_STREQ(b->proxyPassword.CStr(), kProxyPassword);
        delete b;
        EXPECT_EQ(watcher.markerSeenOnFree, 0);

        // An ordinary field is released as it is: the watcher does see it.
        auto* plain = new EMAccount;
        plain->username = S(kUser);
        watcher.marker = kUser;
        delete plain;
        // Shows that the watcher can find a marker at all, without which the zero counts above
        // would prove nothing. The count is exactly 1 because the first account's user name was
        // freed while another marker was set.
        EXPECT_EQ(watcher.markerSeenOnFree, 1);
        watcher.marker = nullptr;
    }
    // Fails if the records' memory did not go through the watcher, in which case no wipe would
    // have been tested.
    EXPECT_GT(watcher.frees, 0);
}

TEST(EMRecords, AccountAssignWipesTheSecretItReplaces) {
    WipeWatcher watcher;
    // The order of declarations matters: the records below are destroyed first, while the watcher
    // is still bound, then the scope restores the old allocator, and the watcher goes last.
    WatchScope scope(&watcher);
    EMAccount target, source;
    target.passwordOrToken = S(kPassword);
    source.passwordOrToken = S("new-secret");
    source.smtpPort = 587;
    watcher.marker = kPassword;
    EMAccount::Assign(target, source);
    EXPECT_EQ(watcher.markerSeenOnFree, 0);
    EXPECT_STREQ(target.passwordOrToken.CStr(), "new-secret");
    EXPECT_EQ(target.smtpPort, 587);
    // Assigning an account to itself must not wipe the very secret it is about to keep.
    EMAccount::Assign(target, target);
    EXPECT_STREQ(target.passwordOrToken.CStr(), "new-secret");
    watcher.marker = nullptr;
}

TEST(EMRecords, TablesAreDestroyedWithTheirSecrets) {
    WipeWatcher watcher;
    WatchScope scope(&watcher);
    constexpr int kCount = 3;
    // Raw aligned storage on the stack, so nothing constructs or destroys the records by itself:
    // placement new starts each one and EMDestroyRecords ends all three. The storage itself is
    // never freed through an allocator.
    alignas(EMAccount) unsigned char storage[sizeof(EMAccount) * kCount];
    auto* table = reinterpret_cast<EMAccount*>(storage);
    for (int i = 0; i < kCount; i++) {
        new (&table[i]) EMAccount;
        table[i].passwordOrToken = S(kPassword);
        table[i].id = S(("acc-" + std::to_string(i)).c_str());
    }
    watcher.marker = kPassword;
    EMDestroyRecords(table, kCount);
    EXPECT_EQ(watcher.markerSeenOnFree, 0);
    watcher.marker = nullptr;
}

TEST(EMRecords, OtherRecordsCopy) {
    EMContact c1, c2;
    c2.name = S("Ann Lee");
    c2.isVip = true;
    c2.lastInteractionSec = 1700000000;
    EMContact::Assign(c1, c2);
    EXPECT_STREQ(c1.name.CStr(), "Ann Lee");
    EXPECT_TRUE(c1.isVip);
    EXPECT_EQ(c1.lastInteractionSec, 1700000000);

    EMProtoTrace t1, t2;
    t2.transcript = S("C: EHLO\r\nS: 250 OK\r\n");
    t2.port = 587;
    EMProtoTrace::Assign(t1, t2);
    // Compares addresses, so the transcript has to be shared, while the contact and preset strings
    // are only compared by their text.
    EXPECT_EQ(t1.transcript.CStr(), t2.transcript.CStr());
    EXPECT_EQ(t1.port, 587);

    EMProviderPreset p1, p2;
    p2.domainSuffix = S("example.com");
    p2.smtpPort = 465;
    EMProviderPreset::Assign(p1, p2);
    EXPECT_STREQ(p1.domainSuffix.CStr(), "example.com");
    EXPECT_EQ(p1.smtpPort, 465);
}

} // namespace
