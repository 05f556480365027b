// Booking the messages a sync job fetched.
#include "EMMimeReader.h"
#include "EMMimeWriter.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreSync.h"
#include "ZAlloc.h"
#include "ZLog.h"
#include "ZTime.h"

#include <algorithm>

namespace {

constexpr int32_t kAhead = 6;

bool SameText(const ZString& a, const ZString& b) {
    return a.CStr() == b.CStr() || a == b;
}

// The first key the fetched message has decides: its IMAP UID (same
// remote folder, UIDVALIDITY equal or unknown on either side), else its
// uid text (POP3), else its Message-ID. Message-IDs are shared by list
// copies and by one's own mail echoed into the inbox, so a message with a
// UID is never held by its Message-ID alone.
bool SameMail(const EMMessage& in, const EMMessage& stored) {
    if (in.imapUid != 0)
        return stored.imapUid == in.imapUid && SameText(stored.remoteFolder, in.remoteFolder) &&
               (in.imapUidValidity == 0 || stored.imapUidValidity == 0 ||
                in.imapUidValidity == stored.imapUidValidity);
    if (!in.uid.IsEmpty()) return stored.imapUid == 0 && SameText(stored.uid, in.uid);
    return !in.messageId.IsEmpty() && SameText(stored.messageId, in.messageId);
}

// The batch sorted for the walk: those keyed by IMAP UID are found by the
// stored message's UID (a stored message without that UID cannot hold
// them); only the others (POP3 uid or Message-ID) meet every stored one.
class BatchKeys {
public:
    ~BatchKeys() {
        ZFree(m_keys);
        ZFree(m_others);
    }

    bool Build(const EMMessage* in, int32_t count) {
        m_in = in;
        m_keys = static_cast<UidKey*>(ZMalloc(sizeof(UidKey) * uint64_t(count)));
        m_others = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * uint64_t(count)));
        if (!m_keys || !m_others) return false;
        for (int32_t j = 0; j < count; j++) {
            if (in[j].imapUid != 0) {
                m_keys[m_keyCount++] = UidKey{in[j].imapUid, j};
            } else {
                m_others[m_otherCount++] = j;
                m_byMessageId |= in[j].uid.IsEmpty();
            }
        }
        std::sort(m_keys, m_keys + m_keyCount);
        return true;
    }

    // Whether a stored Message-ID text can decide.
    bool ByMessageId() const { return m_byMessageId; }

    void MarkHeldBy(const EMMessage& stored, bool* held) const {
        if (stored.imapUid != 0 && m_keyCount > 0) {
            const UidKey* begin = m_keys;
            const UidKey* end = begin + m_keyCount;
            for (const UidKey* k = std::lower_bound(begin, end, UidKey{stored.imapUid, 0});
                 k < end && k->uid == stored.imapUid; k++)
                Mark(k->at, stored, held);
        }
        for (int32_t o = 0; o < m_otherCount; o++)
            Mark(m_others[o], stored, held);
    }

private:
    struct UidKey {
        uint32_t uid;
        int32_t at; // in the batch
        bool operator<(const UidKey& other) const { return uid < other.uid; }
    };

    void Mark(int32_t j, const EMMessage& stored, bool* held) const {
        if (!held[j] && SameMail(m_in[j], stored)) held[j] = true;
    }

    const EMMessage* m_in = nullptr;
    UidKey* m_keys = nullptr;
    int32_t m_keyCount = 0;
    int32_t* m_others = nullptr;
    int32_t m_otherCount = 0;
    bool m_byMessageId = false;
};

// Which fetched messages the account already holds, in one walk over the
// table for the whole batch. False without memory.
bool MarkHeld(const EMMessage* in, int32_t count, const ZString& accountId, bool* held) {
    const EMStoreBlock& s = EMStoreState();
    const EMStoreTable<EMMessage>& messages = s.messages;
    BatchKeys keys;
    if (!keys.Build(in, count)) return false;
    // Stored messages share their account's id block: compared by address.
    int32_t at = EMStoreFindId(s.accounts, accountId.CStr(), accountId.Length());
    const ZString& account = at >= 0 ? s.accounts.items[at].id : accountId;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& stored = messages.items[i];
        // The walk waits on memory: records ahead, and (when it can decide)
        // the Message-ID text of a nearer one, are fetched early.
        if (i + 2 * kAhead < messages.count) __builtin_prefetch(&messages.items[i + 2 * kAhead]);
        if (keys.ByMessageId() && i + kAhead < messages.count)
            __builtin_prefetch(messages.items[i + kAhead].messageId.CStr());
        if (SameText(stored.accountId, account)) keys.MarkHeldBy(stored, held);
    }
    return true;
}

// A message fetched twice in one batch is booked once.
bool AddedEarlier(const EMMessage& in, int32_t firstAdded) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t i = firstAdded; i < messages.count; i++)
        if (SameMail(in, messages.items[i])) return true;
    return false;
}

// The server's bytes, or without them a file built from the fields, go out
// through the batch: flushed together before the index that names them is
// saved (a flush per file would wait for the disk once per message).
void WriteFile(const EMMessage& m, const ZBytes* raw, EMStore::EMFileBatch& batch) {
    if (EMStoreState().emlDir.IsEmpty()) return;
    ZString path, error;
    EMStore::MessageFilePath(path, m.id.CStr());
    ZBytes built;
    if (!raw || raw->Size() == 0) {
        built = EMMime::BuildEml(m, &error);
        raw = &built;
    }
    if (raw->Size() == 0 || !batch.Write(path.CStr(), raw->Data(), raw->Size()))
        ZLOG(ZLog::kWarning, "EMStore", "%s: not written %s", path.CStr(), error.CStr());
}

// The copy as stored: new id, account, folder, thread, the index's share of
// its texts, rules, file.
void Prepare(EMMessage& m, const EMMessage& in, const ZString& accountId, bool demo,
             const ZBytes* raw, EMStore::EMFileBatch& batch) {
    EMMessage::Assign(m, in);
    EMStore::NewId(m.id, "msg");
    m.accountId = accountId;
    if (m.folderId.IsEmpty()) m.folderId = ZString::FromCString("INBOX");
    m.threadId = ZString::FromCString("thr-");
    m.threadId.Append(EMMime::NormalizeSubject(m.subject.CStr()));
    EMStore::CutIndexTexts(m); // the server's texts; the file keeps them whole
    m.bodyLoaded = true;
    m.bodyUnavailable = false;
    if (demo) m.isRead = false;
    EMStore::ApplyRulesToMessage(m);
    WriteFile(m, raw, batch);
}

// The account's last sync as it ended: its time and what it came to.
bool NoteSync(const ZString& accountId, const ZString& status) {
    EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    int32_t at = EMStoreFindId(accounts, accountId.CStr(), accountId.Length());
    if (at < 0) return false;
    accounts.items[at].lastSyncSec = ZTime::NowUnix();
    accounts.items[at].lastStatus = status;
    return true;
}

} // namespace

namespace EMStore {

int32_t IngestSyncedMessages(const char* accountId, const EMMessage* messages, int32_t count,
                             const EMProtoTrace& trace, bool demo, const ZBytes* raw,
                             ZString* error) {
    AppendProtoTrace(trace);
    ZString account = ZString::FromCString(accountId ? accountId : "");
    int32_t added = 0;
    int32_t firstAdded = EMStoreState().messages.count;
    bool* held = count > 0 ? static_cast<bool*>(ZCalloc(count, sizeof(bool))) : nullptr;
    EMFileBatch batch;
    if (messages && !demo) AdoptPop3HeadKeys(account, messages, count);
    if (held && messages && !demo && !MarkHeld(messages, count, account, held)) {
        ZFree(held);
        held = nullptr;
    }
    // After a UIDVALIDITY reset, mail the sync could not prove is fetched:
    // the store's own is known by its bytes, not stored again.
    if (held && messages && !demo) AdoptByBytes(account, messages, raw, count, held);
    for (int32_t i = 0; held && messages && i < count; i++) {
        const EMMessage& in = messages[i];
        if (!demo && (held[i] || AddedEarlier(in, firstAdded))) continue;
        // Room first: a message that cannot be stored leaves no file behind.
        EMMessage* slot = AppendMessage();
        if (!slot) {
            if (error) error->AssignCString("Message store full");
            break;
        }
        Prepare(*slot, in, account, demo, raw ? &raw[i] : nullptr, batch);
        if (!demo && !slot->fromAddr.IsEmpty())
            HarvestContact(slot->fromName.CStr(), slot->fromAddr.CStr());
        added++;
    }
    if (count > 0 && !held && error) error->AssignCString("Out of memory");
    ZFree(held);
    batch.Flush();
    NoteSync(account, trace.summary);
    RecountFolders();
    Save();
    return added;
}

void NoteSyncFailure(const char* accountId, const char* error) {
    ZString status;
    ZString::Format(status, "同步失败：%s", error && *error ? error : "邮件同步失败");
    if (NoteSync(ZString::FromCString(accountId ? accountId : ""), status)) Save();
}

bool NoteUnkeptMail(const char* accountId, const ZString& ingestError, ZString* out) {
    if (ingestError.IsEmpty()) return false;
    ZString text;
    ZString::Format(text, kEMTextSyncNotKept, ingestError.CStr());
    NoteSyncFailure(accountId, text.CStr());
    if (out) *out = text;
    return true;
}

} // namespace EMStore
