// The records a UIDVALIDITY reset left waiting for a UID, and the size and
// digest of each one's file, read once by a sync job and kept in its uid
// text so that the index holds them across restarts.
#include "EMMailDigest.h"
#include "EMServerInbox.h"
#include "EMStoreBlock.h"
#include "EMStoreSync.h"
#include "EMWaitingKey.h"
#include "ZAlloc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kLostPrefix[] = "imap-lost-";
constexpr int32_t kPrefixLength = sizeof kLostPrefix - 1;

// Past the decimal digits at p (none: p); at most 20 of them.
const char* SkipDigits(const char* p, const char* end, uint64_t* value) {
    const char* start = p;
    uint64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9' && p - start < 20; p++) {
        uint64_t next = v * 10 + uint64_t(*p - '0');
        if (next / 10 != v) return start; // past 64 bits
        v = next;
    }
    *value = v;
    return p;
}

// The size as the store writes it: no sign, no leading zero.
const char* SkipSize(const char* p, const char* end, uint64_t* size) {
    if (p < end && *p == '0' && p + 1 < end && p[1] >= '0' && p[1] <= '9') return p;
    return SkipDigits(p, end, size);
}

// The length of "imap-lost-" and the old UID; 0 for a text of another form.
int32_t WaitingPartLength(const ZString& uid) {
    const char* text = uid.CStr();
    const char* end = text + uid.Length();
    uint64_t old = 0;
    const char* past = SkipDigits(text + kPrefixLength, end, &old);
    if (past == text + kPrefixLength || old > 0xFFFFFFFFull) return 0;
    return int32_t(past - text);
}

bool WaitsInInbox(const EMMessage& m, const ZString& accountId) {
    return EMStore::HasLostServerUid(m) && EMInServerInbox(m, accountId);
}

// Ids are compared as bytes, the order for sorting and lookup.
bool IdBefore(const ZString& a, const ZString& b) {
    int32_t n = a.Length() < b.Length() ? a.Length() : b.Length();
    int c = memcmp(a.CStr(), b.CStr(), size_t(n));
    return c < 0 || (c == 0 && a.Length() < b.Length());
}

} // namespace

void EMWaitingKey(ZString& out, uint32_t oldUid) {
    ZString::Format(out, "%s%u", kLostPrefix, oldUid);
}

namespace EMStore {

bool HasLostServerUid(const EMMessage& message) {
    return message.imapUid == 0 &&
           strncmp(message.uid.CStr(), kLostPrefix, size_t(kPrefixLength)) == 0;
}

bool WaitingFileDigest(const EMMessage& message, uint64_t* size, EMMailDigest* digest) {
    if (!HasLostServerUid(message)) return false;
    int32_t at = WaitingPartLength(message.uid);
    const char* text = message.uid.CStr();
    const char* end = text + message.uid.Length();
    if (at == 0 || end - text < at + 3 || text[at] != '-') return false;
    // Only the form written below: any other is read again.
    const char* hex = SkipSize(text + at + 1, end, size);
    return hex > text + at + 1 && hex < end && *hex == '-' &&
           end - hex - 1 == EMProtocol::kDigestHexLength &&
           EMProtocol::ParseDigestHex(hex + 1, digest, true);
}

void KeepWaitingDigests(const char* accountId, const EMKnownEnvelope* envelopes, int32_t count) {
    if (!accountId || !*accountId || !envelopes || count <= 0) return;
    auto* read = static_cast<const EMKnownEnvelope**>(ZMalloc(sizeof(void*) * uint64_t(count)));
    if (!read) return;
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++)
        if (envelopes[i].read && !envelopes[i].record.IsEmpty()) read[n++] = &envelopes[i];
    std::sort(read, read + n, [](const EMKnownEnvelope* a, const EMKnownEnvelope* b) {
        return IdBefore(a->record, b->record);
    });
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    ZString account = ZString::FromCString(accountId);
    uint64_t size;
    EMMailDigest digest;
    for (int32_t i = 0; n > 0 && i < messages.count; i++) {
        EMMessage& m = messages.items[i];
        if (!WaitsInInbox(m, account) || WaitingFileDigest(m, &size, &digest)) continue;
        const EMKnownEnvelope** at =
            std::lower_bound(read, read + n, m.id, [](const EMKnownEnvelope* e, const ZString& id) {
                return IdBefore(e->record, id);
            });
        int32_t part = WaitingPartLength(m.uid);
        if (at == read + n || !((*at)->record == m.id) || part == 0) continue;
        ZString key = ZString::FromData(m.uid.CStr(), part);
        ZString tail;
        ZString::Format(tail, "-%llu-", static_cast<unsigned long long>((*at)->bytesSize));
        key.Append(tail);
        EMProtocol::AppendDigestHex(key, (*at)->bytes);
        m.uid = key;
    }
    ZFree(read);
}

} // namespace EMStore
