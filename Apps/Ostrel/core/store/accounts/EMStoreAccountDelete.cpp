// Deleting an account with its secrets and mail, and the remote folder
// names a sync found.
#include "EMAccountSecrets.h"
#include "EMStore.h"
#include "EMStoreAccounts.h"
#include "EMStoreBlock.h"
#include "ZAlloc.h"

namespace {

ZString EMAccount::*const kRemoteFolders[] = {
    &EMAccount::remoteSentFolder, &EMAccount::remoteDraftsFolder, &EMAccount::remoteTrashFolder,
    &EMAccount::remoteSpamFolder, &EMAccount::remoteArchiveFolder};

// Marks the account's messages and deletes their files; the table is then
// compacted once, however many there are.
void MarkMessagesOf(const ZString& accountId, bool* marked) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t i = 0; i < messages.count; i++) {
        if (!messages.items[i].accountId.Equals(accountId)) continue;
        marked[i] = true;
        EMStore::RemoveMessageFile(messages.items[i]);
    }
}

} // namespace

namespace EMStore {

bool DeleteAccount(const char* id) {
    EMStoreBlock& s = EMStoreState();
    int32_t index = EMStoreFindId(s.accounts, id);
    if (index < 0) return false;
    // Taken before anything changes: without it the delete cannot finish.
    bool* marked = static_cast<bool*>(ZCalloc(uint64_t(s.messages.count) + 1, sizeof(bool)));
    if (!marked) return false;
    ZString accountId = s.accounts.items[index].id;
    EMRemoveSecrets(accountId);
    s.accounts.items[index].WipeSecrets();
    RemoveAccountAt(index);
    MarkMessagesOf(accountId, marked);
    s.messages.RemoveMarked(marked);
    ZFree(marked);
    RecountFolders();
    Save();
    return true;
}

void UpdateRemoteFolderNames(const char* id, const EMAccount& found) {
    EMStoreBlock& s = EMStoreState();
    int32_t index = EMStoreFindId(s.accounts, id);
    if (index < 0) return;
    EMAccount& stored = s.accounts.items[index];
    bool changed = false;
    for (ZString EMAccount::*field : kRemoteFolders) {
        const ZString& name = found.*field;
        if (name.IsEmpty() || name.Equals(stored.*field)) continue;
        stored.*field = name;
        changed = true;
    }
    if (changed) Save();
}

} // namespace EMStore
