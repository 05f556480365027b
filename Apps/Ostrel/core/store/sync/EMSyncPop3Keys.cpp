// POP3 mail from a server without UIDL was once stored under "pop3-" and
// its Message-ID, or "pop3-seq-", its number and date, and look-alikes
// under numbered header-digest keys ("-2", "-3", ...); it is now keyed by
// its header block, and look-alikes by their whole bytes too. Such a record
// takes the new key of the fetched mail its file proves it holds, so that
// it is neither stored twice nor fetched again, and no other mail is taken
// for it.
#include "EMPop3Keys.h"
#include "EMStoreBlock.h"
#include "EMStoreFiles.h"
#include "EMStoreSync.h"

#include <cstring>

namespace {

using EMProtocol::ParsePop3Key;
using EMProtocol::SameDigest;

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
// sender and subject. Copies of a Message-ID (and look-alikes without one)
// share it, so it only makes the record a candidate.
bool OldKeyOf(const EMMessage& in, const EMMessage& stored) {
    if (!in.messageId.IsEmpty())
        return stored.uid.Length() == 5 + in.messageId.Length() &&
               strcmp(stored.uid.CStr() + 5, in.messageId.CStr()) == 0;
    return StartsWith(stored.uid, kSeqPrefix) && stored.dateSec == in.dateSec &&
           stored.fromAddr == in.fromAddr && stored.subject == in.subject;
}

// The fetched mail's key, parsed.
struct NewKey {
    EMPop3KeyKind kind;
    EMMailDigest head;
    EMMailDigest whole;
};

// A look-alike stored under the header-digest key of its block, or a
// numbered one, before look-alikes were keyed by their whole bytes.
bool LookAlikeKeyOf(const NewKey& key, const EMMessage& stored) {
    EMMailDigest head, whole;
    EMPop3KeyKind kind = ParsePop3Key(stored.uid, &head, &whole);
    return key.kind == EMPop3KeyKind::kWhole && stored.imapUid == 0 &&
           (kind == EMPop3KeyKind::kHead || kind == EMPop3KeyKind::kNumbered) &&
           SameDigest(head, key.head);
}

// Whether the record's file holds the fetched mail: the same header block,
// and for a look-alike the same bytes.
bool FileHolds(const EMMessage& stored, const NewKey& key) {
    ZBytes bytes = EMStore::ReadMessageFile(stored);
    if (bytes.Size() == 0) return false;
    if (key.kind == EMPop3KeyKind::kWhole)
        return SameDigest(EMProtocol::WholeDigest(bytes), key.whole);
    return SameDigest(EMProtocol::HeaderDigest(bytes), key.head);
}

} // namespace

namespace EMStore {

void AdoptPop3HeadKeys(const ZString& accountId, const EMMessage* in, int32_t count) {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    for (int32_t j = 0; j < count; j++) {
        NewKey key;
        key.kind = ParsePop3Key(in[j].uid, &key.head, &key.whole);
        if (key.kind != EMPop3KeyKind::kHead && key.kind != EMPop3KeyKind::kWhole) continue;
        bool keyed = false;
        for (int32_t i = 0; i < messages.count && !keyed; i++) {
            const EMMessage& stored = messages.items[i];
            keyed = stored.accountId == accountId && stored.imapUid == 0 && stored.uid == in[j].uid;
        }
        for (int32_t i = 0; i < messages.count && !keyed; i++) {
            EMMessage& stored = messages.items[i];
            if (!(stored.accountId == accountId) ||
                !((IsOldKey(stored) && OldKeyOf(in[j], stored)) || LookAlikeKeyOf(key, stored)) ||
                !FileHolds(stored, key))
                continue;
            stored.uid = in[j].uid;
            keyed = true;
        }
    }
}

} // namespace EMStore
