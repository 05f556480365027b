// The inbox UIDs and POP3 uids a sync job may skip.
#include "EMMailDigest.h"
#include "EMServerInbox.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreIdText.h"
#include "EMStoreSync.h"
#include "ZAlloc.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// By UIDL, or by header digest on a server without UIDL.
constexpr char kPop3UidPrefix[] = "pop3-uidl-";
constexpr char kPop3HeadPrefix[] = "pop3-head-";

// The sync job reads the inbox only: UIDs of other folders would hide the
// inbox messages that happen to share their numbers.
bool InInbox(const EMMessage& m, const ZString& accountId) {
    return m.imapUid != 0 && EMInServerInbox(m, accountId);
}

// Any folder counts: a POP3 message moved or deleted here is still on the
// server, and fetching it again would bring it back.
bool IsPop3Held(const EMMessage& m, const ZString& accountId) {
    return m.imapUid == 0 && m.accountId == accountId &&
           (strncmp(m.uid.CStr(), kPop3UidPrefix, sizeof kPop3UidPrefix - 1) == 0 ||
            strncmp(m.uid.CStr(), kPop3HeadPrefix, sizeof kPop3HeadPrefix - 1) == 0);
}

// Left without a UID by a reset: no pair, but what it shares proves none.
bool LostFromInbox(const EMMessage& m, const ZString& accountId) {
    return EMStore::HasLostServerUid(m) && EMInServerInbox(m, accountId);
}

} // namespace

namespace EMStore {

uint32_t GetKnownUidValidity(const char* accountId) {
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    ZString id = ZString::FromCString(accountId ? accountId : "");
    for (int32_t i = messages.count - 1; i >= 0; i--)
        if (InInbox(messages.items[i], id) && messages.items[i].imapUidValidity != 0)
            return messages.items[i].imapUidValidity;
    return 0;
}

int32_t GetKnownImapUids(const char* accountId, uint32_t* out, int32_t capacity) {
    if (!accountId || !*accountId || !out || capacity < 1) return 0;
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    auto* uids = static_cast<uint32_t*>(ZMalloc(sizeof(uint32_t) * (uint64_t(messages.count) + 1)));
    if (!uids) return 0;
    ZString id = ZString::FromCString(accountId);
    uint32_t validity = GetKnownUidValidity(accountId);
    int32_t found = 0;
    for (int32_t i = 0; i < messages.count; i++) {
        const EMMessage& m = messages.items[i];
        if (InInbox(m, id) && (m.imapUidValidity == 0 || m.imapUidValidity == validity))
            uids[found++] = m.imapUid;
    }
    std::sort(uids, uids + found, std::greater<uint32_t>());
    int32_t n = 0;
    for (int32_t i = 0; i < found && n < capacity; i++)
        if (n == 0 || out[n - 1] != uids[i]) out[n++] = uids[i];
    ZFree(uids);
    return n;
}

int32_t GetKnownEnvelopes(const char* accountId, EMKnownEnvelope* out, int32_t capacity) {
    if (!accountId || !*accountId || !out || capacity < 1) return 0;
    const EMStoreBlock& s = EMStoreState();
    const EMStoreTable<EMMessage>& messages = s.messages;
    ZString id = ZString::FromCString(accountId);
    uint32_t validity = GetKnownUidValidity(accountId);
    int32_t n = 0;
    for (int32_t i = 0; i < messages.count && n < capacity; i++) {
        const EMMessage& m = messages.items[i];
        bool held = InInbox(m, id) && (m.imapUidValidity == 0 || m.imapUidValidity == validity);
        if (!held && !LostFromInbox(m, id)) continue;
        EMKnownEnvelope& e = out[n++];
        e.uid = m.imapUid;
        e.size = m.sizeBytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(m.sizeBytes);
        e.hasId = EMProtocol::MessageIdDigest(m.messageId.CStr(), m.messageId.Length(), &e.id);
        e.record = m.id;
        e.file.Clear();
        // Its header block may show which server message it is, and its
        // bytes once it waits for a UID.
        if (!s.emlDir.IsEmpty()) MessageFilePath(e.file, m.id.CStr());
        e.hasBytes = WaitingFileDigest(m, &e.bytesSize, &e.bytes);
        e.read = false;
    }
    return n;
}

int32_t GetKnownPop3Uids(const char* accountId, ZString* out, int32_t capacity) {
    if (!accountId || !*accountId || !out || capacity < 1) return 0;
    const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    ZString id = ZString::FromCString(accountId);
    int32_t n = 0;
    for (int32_t i = 0; i < messages.count && n < capacity; i++)
        if (IsPop3Held(messages.items[i], id)) out[n++] = messages.items[i].uid;
    return n;
}

} // namespace EMStore
