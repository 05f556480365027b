// An .eml file chosen by the user, imported as a new message. Either the
// message ends up stored whole (record, message file, index) or nothing of
// it stays: a failed file write or save takes back what was done.
#include "EMMailFolder.h"
#include "EMMimeReader.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreError.h"
#include "EMStoreImportExport.h"
#include "ZAlloc.h"

#include <cstring>

namespace {

// The rules' hit counts, put back when an import is taken back.
class RuleHits {
public:
    ~RuleHits() { ZFree(m_hits); }
    void Take() {
        const EMStoreTable<EMRule>& rules = EMStoreState().rules;
        m_hits = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(rules.count) + 1)));
        if (!m_hits) return;
        m_count = rules.count;
        for (int32_t i = 0; i < m_count; i++)
            m_hits[i] = rules.items[i].hitCount;
    }
    void Restore() const {
        EMStoreTable<EMRule>& rules = EMStoreState().rules;
        for (int32_t i = 0; i < m_count && i < rules.count; i++)
            rules.items[i].hitCount = m_hits[i];
    }

private:
    int32_t* m_hits = nullptr;
    int32_t m_count = 0;
};

// The first account of the user's own, else the first: the demo's
// accounts are not kept, so mail goes there only when there is no other.
int32_t FirstAccount() {
    const EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    for (int32_t i = 0; i < accounts.count; i++)
        if (!EMStore::IsDemoAccountId(accounts.items[i].id.CStr())) return i;
    return 0;
}

// Where the message goes; null when both name stored records, else why not.
// Index lines of an account that does not exist are dropped at the next
// start, so there is no importing without one.
const char* Target(const char* accountId, const char* folderId, ZString& account, ZString& folder) {
    const EMStoreBlock& s = EMStoreState();
    if (s.emlDir.IsEmpty()) return "Store not open";
    int32_t a = accountId && *accountId ? EMStoreFindId(s.accounts, accountId) : FirstAccount();
    if (s.accounts.count == 0) return "No account to import into";
    if (a < 0) return "Account not found";
    account = s.accounts.items[a].id;
    folder = ZString::FromCString(folderId && *folderId ? folderId : "INBOX");
    if (!EMIsMailFolder(folder.CStr(), folder.Length())) return "Folder not found";
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    if (messages.IsFull()) return "Message store full";
    if (!messages.Reserve(messages.count + 1)) return "Out of memory";
    return nullptr;
}

// The record as the store keeps it: ids, place, thread, spam score with the
// sender's contact flags, then the rules.
void Prepare(EMMessage& m, const ZString& account, const ZString& folder) {
    EMStore::NewId(m.id, "msg");
    m.accountId = account;
    m.folderId = folder;
    if (m.threadId.IsEmpty()) ZString::Format(m.threadId, "thr-%s", m.id.CStr());
    m.bodyLoaded = true;
    m.bodyUnavailable = false;
    bool whitelisted = false, blacklisted = false;
    EMStore::LookupContactFlags(m.fromAddr.CStr(), nullptr, &whitelisted, &blacklisted);
    EMMessage::ComputeSpamScore(&m, whitelisted, blacklisted);
    EMStore::ApplyRulesToMessage(m);
}

// The message file: the imported bytes as they came, as a sync keeps the
// server's. The record may not hold all of it (at most 16 attachments, cut
// header lines); the file does.
bool WriteMessageFile(const EMMessage& m, const ZBytes& file, ZString* error) {
    ZString path;
    EMStore::MessageFilePath(path, m.id.CStr());
    if (EMStore::WriteFilePlain(path.CStr(), file.Data(), file.Size())) return true;
    return EMFail(error, "Failed to write EML file to disk");
}

// Stores the prepared record: file, table, counts, save. On failure the
// file and record are taken out again and the error text set.
bool Commit(EMMessage& m, const ZBytes& file, ZString* error) {
    EMStoreBlock& s = EMStoreState();
    if (!WriteMessageFile(m, file, error)) return false;
    EMMessage* slot = EMStore::AppendMessage(); // room reserved
    EMMessage::Assign(*slot, m);
    EMStore::RecountFolders();
    ZString saveError;
    if (EMStore::Save(&saveError)) return true;
    EMStore::RemoveMessageAt(s.messages.count - 1);
    EMStore::RemoveMessageFile(m);
    if (error) ZString::Format(*error, "Could not save the store: %s", saveError.CStr());
    return false;
}

} // namespace

namespace EMStore {

bool ImportEmlToFolder(const char* path, const char* accountId, const char* folderId,
                       EMMessage* out, ZString* error) {
    if (error) error->Reset();
    ZBytes file;
    EMMessage m;
    // The reader's words first.
    if (!EMMime::ReadEmlBytes(path, &file, error) ||
        !EMMime::ParseEml(file.Data(), uint32_t(file.Size()), &m, error))
        return false;
    return ImportParsedEml(m, file, accountId, folderId, out, error);
}

bool ImportParsedEml(EMMessage& parsed, const ZBytes& file, const char* accountId,
                     const char* folderId, EMMessage* out, ZString* error) {
    if (error) error->Reset();
    if (file.Size() == 0) return EMFail(error, "Failed to read EML file from disk");
    ZString account, folder;
    if (const char* refusal = Target(accountId, folderId, account, folder))
        return EMFail(error, refusal);
    EMStoreBlock& s = EMStoreState();
    int32_t seq = s.nextSeq;
    RuleHits hits;
    hits.Take();
    Prepare(parsed, account, folder);
    if (!Commit(parsed, file, error)) {
        s.nextSeq = seq;
        hits.Restore();
        RecountFolders();
        Save(); // the files back to the table as it was, where that can be written
        return false;
    }
    if (out) EMMessage::Assign(*out, s.messages.items[s.messages.count - 1]);
    return true;
}

} // namespace EMStore
