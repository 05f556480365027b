// POP3 mail from a server without UIDL was once stored under "pop3-" and
// its Message-ID, or "pop3-seq-", its number and date; it is now keyed by
// its header block. Such a record takes the new key of the same fetched
// mail, so that it is neither stored twice nor fetched again.
#include "EMStoreBlock.h"
#include "EMStoreSync.h"

#include <cstring>

namespace {

constexpr char kHeadPrefix[] = "pop3-head-";
constexpr char kSeqPrefix[] = "pop3-seq-";

bool StartsWith(const ZString& text, const char* prefix) {
    return strncmp(text.CStr(), prefix, strlen(prefix)) == 0;
}

bool IsOldKey(const EMMessage& stored) {
    return stored.imapUid == 0 && StartsWith(stored.uid, "pop3-") &&
           !StartsWith(stored.uid, "pop3-uidl-") && !StartsWith(stored.uid, kHeadPrefix);
}

// The old key named this mail: its Message-ID, or without one its date,
// sender and subject.
bool OldKeyOf(const EMMessage& in, const EMMessage& stored) {
    if (!in.messageId.IsEmpty())
        return stored.uid.Length() == 5 + in.messageId.Length() &&
               strcmp(stored.uid.CStr() + 5, in.messageId.CStr()) == 0;
    return StartsWith(stored.uid, kSeqPrefix) && stored.dateSec == in.dateSec &&
           stored.fromAddr == in.fromAddr && stored.subject == in.subject;
}

} // namespace

namespace EMStore {

void AdoptPop3HeadKeys(const ZString& accountId, const EMMessage* in, int32_t count) {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t j = 0; j < count; j++) {
        if (!StartsWith(in[j].uid, kHeadPrefix)) continue;
        EMMessage* old = nullptr;
        bool keyed = false;
        for (int32_t i = 0; i < messages.count && !keyed; i++) {
            EMMessage& stored = messages.items[i];
            if (!(stored.accountId == accountId)) continue;
            keyed = stored.imapUid == 0 && stored.uid == in[j].uid;
            if (!old && IsOldKey(stored) && OldKeyOf(in[j], stored)) old = &stored;
        }
        if (old && !keyed) old->uid = in[j].uid;
    }
}

} // namespace EMStore
