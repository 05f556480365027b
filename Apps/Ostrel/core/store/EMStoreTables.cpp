// The per-table operations and the getters: thin doors onto the block.
#include "EMStoreTables.h"
#include "EMStoreBlock.h"

namespace {

// The alias returns a reference, so the functions below change the store's own tables and paths,
// not a copy of them.
EMStoreBlock& S() {
    return EMStoreState();
}

} // namespace

namespace EMStore {

void GetDataRootDir(ZString& out) {
    out = S().dataRoot;
}
void GetEmlExportDir(ZString& out) {
    out = S().exportsDir;
}
void GetMessageFileDir(ZString& out) {
    out = S().emlDir;
}
void GetAttachmentCacheDir(ZString& out) {
    out = S().attachmentsDir;
}
int32_t GetAccountCount() {
    return S().accounts.count;
}
int32_t GetContactCount() {
    return S().contacts.count;
}
int32_t GetMessageCount() {
    return S().messages.count;
}

bool FindAccount(const char* id, EMAccount* out) {
    // A negative index means no match and has to be handled before items is touched.
    int32_t i = EMStoreFindId(S().accounts, id);
    if (i < 0) return false;
    // With a null out the function is a plain existence test and its result is the same.
    if (out) EMAccount::Assign(*out, S().accounts.items[i]);
    return true;
}

bool GetAccountAt(int32_t index, EMAccount* out) {
    // With 3 accounts, indexes 0 to 2 pass and 3 is refused; on false, out keeps what it held.
    if (!out || index < 0 || index >= S().accounts.count) return false;
    EMAccount::Assign(*out, S().accounts.items[index]);
    return true;
}

bool GetContactAt(int32_t index, EMContact* out) {
    if (!out || index < 0 || index >= S().contacts.count) return false;
    EMContact::Assign(*out, S().contacts.items[index]);
    return true;
}

// Reserving first lets a caller refuse while nothing has changed: SaveAccount reserves count + 1
// among its checks and later uses AppendAccount's result without a null test.
bool ReserveAccounts(int32_t needed) {
    return S().accounts.Reserve(needed);
}
EMAccount* AppendAccount() {
    return S().accounts.Append();
}
// After the call the index names the following record, if there is one. That is why DeleteAccount
// copies the id and wipes the record's secrets beforehand.
void RemoveAccountAt(int32_t index) {
    S().accounts.RemoveAt(index);
}
void ClearAccounts(bool releaseStorage) {
    S().accounts.Clear(releaseStorage);
}

// Folders have no reserve call here, so the caller must test the result for null.
EMFolder* AppendFolder() {
    return S().folders.Append();
}
// A changed folder count makes the counters stale: CountersMoveFor refuses until RecountFolders
// has run again.
void RemoveFolderAt(int32_t index) {
    S().folders.RemoveAt(index);
}
void ClearFolders(bool releaseStorage) {
    S().folders.Clear(releaseStorage);
}

bool ReserveTags(int32_t needed) {
    return S().tags.Reserve(needed);
}
EMTag* AppendTag() {
    return S().tags.Append();
}
void ClearTags(bool releaseStorage) {
    S().tags.Clear(releaseStorage);
}

bool ReserveMessages(int32_t needed) {
    return S().messages.Reserve(needed);
}
EMMessage* AppendMessage() {
    return S().messages.Append();
}
// Removes the record only: its message file and the folder counters are the caller's to handle.
// For many messages DeleteAccount marks them and compacts once, instead of moving the later
// records down on each removal.
void RemoveMessageAt(int32_t index) {
    S().messages.RemoveAt(index);
}
void ClearMessages(bool releaseStorage) {
    S().messages.Clear(releaseStorage);
}

bool ReserveRules(int32_t needed) {
    return S().rules.Reserve(needed);
}
EMRule* AppendRule() {
    return S().rules.Append();
}
// A loop that removes as it goes should run from the end: after removing 1 of 0..4, the old 2 sits
// at 1 and a rising index would skip it.
void RemoveRuleAt(int32_t index) {
    S().rules.RemoveAt(index);
}
void ClearRules(bool releaseStorage) {
    S().rules.Clear(releaseStorage);
}

bool ReserveSignatures(int32_t needed) {
    return S().signatures.Reserve(needed);
}
EMSignature* AppendSignature() {
    return S().signatures.Append();
}
void RemoveSignatureAt(int32_t index) {
    S().signatures.RemoveAt(index);
}
void ClearSignatures(bool releaseStorage) {
    S().signatures.Clear(releaseStorage);
}

bool ReserveTemplates(int32_t needed) {
    return S().templates.Reserve(needed);
}
EMTemplate* AppendTemplate() {
    return S().templates.Append();
}
void ClearTemplates(bool releaseStorage) {
    S().templates.Clear(releaseStorage);
}

bool ReserveContacts(int32_t needed) {
    return S().contacts.Reserve(needed);
}
EMContact* AppendContact() {
    return S().contacts.Append();
}
void RemoveContactAt(int32_t index) {
    S().contacts.RemoveAt(index);
}
void ClearContacts(bool releaseStorage) {
    S().contacts.Clear(releaseStorage);
}

bool ReserveEvents(int32_t needed) {
    return S().events.Reserve(needed);
}
EMEvent* AppendEvent() {
    return S().events.Append();
}
void RemoveEventAt(int32_t index) {
    S().events.RemoveAt(index);
}
void ClearEvents(bool releaseStorage) {
    S().events.Clear(releaseStorage);
}

// No append stands beside this one, because entries are added through AppendProtoTrace, which
// makes room at the limit.
bool ReserveProtoTraces(int32_t needed) {
    return S().protoTraces.Reserve(needed);
}
// Index 0 is the oldest entry, as new ones go to the end.
void RemoveProtoTraceAt(int32_t index) {
    S().protoTraces.RemoveAt(index);
}

} // namespace EMStore
