/*
 * Turns one JSON line of the message index into an EMMessage in a single forward walk. Read checks
 * the outer object, ReadMembers walks its name and value pairs, and ReadMember hands each value to
 * the reader that fits the member's kind. A failure at any depth passes false back up and makes
 * the line kInvalid, while a well-formed value of the wrong type only leaves the default. The
 * reader object keeps state between lines: a scratch buffer for unescaped text, caches of repeated
 * strings and the last matching account.
 */
#include "EMIndexLine.h"
#include "EMIndexMembers.h"
#include "EMJsonScan.h"
#include "EMStoreBlock.h"
#include "EMStoreTables.h"
#include "ZAlloc.h"

#include <cstring>

namespace {

bool Is(const ZString& s, const char* text, int32_t length) {
    return s.Length() == length && memcmp(s.CStr(), text, size_t(length)) == 0;
}

// The member with this name, trying `expected` first (lines in the written
// order match at once); -1 for an unknown name.
int32_t FindMember(const char* name, int32_t length, int32_t expected) {
    // After the last member `expected` equals kEMIndexMemberCount, so it is tested before the
    // table is read.
    if (expected < kEMIndexMemberCount) {
        const EMIndexMember& m = kEMIndexMembers[expected];
        if (m.nameLength == length && memcmp(m.name, name, size_t(length)) == 0) return expected;
    }
    for (int32_t i = 0; i < kEMIndexMemberCount; i++) {
        const EMIndexMember& m = kEMIndexMembers[i];
        if (m.nameLength == length && memcmp(m.name, name, size_t(length)) == 0) return i;
    }
    return -1;
}

bool ReadNumber(EMJsonCursor& c, const EMIndexMember& m, EMMessage* record) {
    int64_t v = 0;
    bool inRange = false;
    if (!EMJsonScanNumber(c, &v, &inRange)) return false;
    if (!inRange) return true; // the default stays
    switch (m.kind) {
    case kEMIndexUInt32:
        record->*m.u32 = uint32_t(v);
        break;
    case kEMIndexInt32:
        record->*m.i32 = int32_t(v);
        break;
    case kEMIndexInt64:
        record->*m.i64 = v;
        break;
    default: // a size below zero means nothing
        record->*m.u64 = v < 0 ? 0 : uint64_t(v);
        break;
    }
    return true;
}

// ReadMember has already seen 't' or 'f' at the cursor. Only the word itself is checked here;
// "truex" passes but fails in ReadMembers, which wants a comma or a closing brace next.
bool ReadBool(EMJsonCursor& c, const EMIndexMember& m, EMMessage* record) {
    bool value = *c.p == 't';
    int32_t n = value ? 4 : 5;
    if (c.end - c.p < n || memcmp(c.p, value ? "true" : "false", size_t(n)) != 0) return false;
    c.p += n;
    record->*m.flag = value;
    return true;
}

// Defaults that stand in for a missing or empty member.
void ApplyDefaults(EMMessage* record) {
    static const ZString kInbox = ZString::FromCString("INBOX");
    if (record->folderId.IsEmpty()) record->folderId = kInbox;
    // Read drops records without an id before this runs, so there is always an id to build on:
    // "msg-7" gives "thr-msg-7".
    if (record->threadId.IsEmpty()) ZString::Format(record->threadId, "thr-%s", record->id.CStr());
    if (record->spfStatus.IsEmpty()) record->spfStatus = EMAuthPassText();
    if (record->dkimStatus.IsEmpty()) record->dkimStatus = EMAuthPassText();
    if (record->dmarcStatus.IsEmpty()) record->dmarcStatus = EMAuthPassText();
    if (record->attachmentCount < 0) record->attachmentCount = 0;
    if (record->attachmentCount > kEMMaxAttachments) record->attachmentCount = kEMMaxAttachments;
}

} // namespace

EMIndexLineReader::~EMIndexLineReader() {
    ZFree(m_scratch);
}

bool EMIndexLineReader::Decode(const char* body, int32_t length, const char** text) {
    if (length > m_scratchSize) {
        auto* grown = static_cast<char*>(ZRealloc(m_scratch, uint64_t(length)));
        if (!grown) return false;
        m_scratch = grown;
        m_scratchSize = length;
    }
    *text = m_scratch;
    return true;
}

// Each shared member has its own small ring of recent values, and a hit gives the record the
// cached string instead of building another. Empty text returns early, so it never takes up a
// slot.
void EMIndexLineReader::Share(int32_t member, const char* text, int32_t length, ZString& out) {
    if (length == 0) { // the shared empty, no block of its own
        out.Reset();
        return;
    }
    TextCache& cache = m_caches[member];
    for (ZString& slot : cache.slots) {
        if (Is(slot, text, length)) {
            out = slot;
            return;
        }
    }
    out = ZString::FromData(text, length);
    cache.slots[cache.next] = out;
    // The index wraps to 0 after the last slot, so the value stored longest ago is replaced; a hit
    // does not renew a value's place.
    cache.next = (cache.next + 1) % TextCache::kSlots;
}

// The record gets the id held by the account table, not one built from the line. m_lastAccount is
// only a hint, checked against the current count and compared again on every call.
bool EMIndexLineReader::SetAccount(const char* text, int32_t length, EMMessage* record) {
    const EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    // Lines of one account tend to come together: try the last match first.
    if (m_lastAccount < accounts.count && Is(accounts.items[m_lastAccount].id, text, length)) {
        record->accountId = accounts.items[m_lastAccount].id;
        return true;
    }
    for (int32_t i = 0; i < accounts.count; i++) {
        if (!Is(accounts.items[i].id, text, length)) continue;
        m_lastAccount = i;
        record->accountId = accounts.items[i].id;
        return true;
    }
    return false;
}

bool EMIndexLineReader::ReadText(EMJsonCursor& c, int32_t member, EMMessage* record) {
    const char* body;
    int32_t length;
    bool escaped;
    if (!EMJsonScanString(c, &body, &length, &escaped)) return false;
    const char* text = body;
    // Without escapes the text is used where it stands in the line; otherwise `text` moves to the
    // scratch buffer and `length` becomes the decoded length.
    if (escaped) {
        if (!Decode(body, length, &text)) return false;
        length = EMJsonUnescape(body, length, m_scratch);
    }
    // An unknown account is no syntax error: the walk goes on, and Read later answers kDropped,
    // which the index loader does not count as damage.
    const EMIndexMember& m = kEMIndexMembers[member];
    if (m.use == kEMIndexAccount)
        m_accountFound = SetAccount(text, length, record);
    else if (m.use == kEMIndexShared)
        Share(member, text, length, record->*m.text);
    else if (length == 0)
        (record->*m.text).Reset();
    else
        record->*m.text = ZString::FromData(text, length);
    return true;
}

// Needs at least one byte left at the cursor, which ReadMembers checks. The first byte tells the
// value's type, so null for a text member, or a quoted "12" for a number, is skipped.
bool EMIndexLineReader::ReadMember(EMJsonCursor& c, int32_t member, EMMessage* record) {
    const EMIndexMember& m = kEMIndexMembers[member];
    char first = *c.p;
    bool numberStart = first == '-' || (first >= '0' && first <= '9');
    // A value of another type than the member's leaves the default.
    if (m.kind == kEMIndexText && first == '"') return ReadText(c, member, record);
    if (m.kind == kEMIndexBool && (first == 't' || first == 'f')) return ReadBool(c, m, record);
    if (m.kind != kEMIndexText && m.kind != kEMIndexBool && numberStart)
        return ReadNumber(c, m, record);
    return EMJsonSkipValue(c, 1);
}

// Starts just after the opening brace of an object that is not empty and stops just after the
// closing one. A comma must be followed by another name, so {"a":1,} is refused.
bool EMIndexLineReader::ReadMembers(EMJsonCursor& c, EMMessage* record) {
    // One bit for each member already read, which limits the table to 64 members.
    uint64_t seen = 0;
    int32_t expected = 0;
    for (;;) {
        EMJsonSkipSpace(c);
        const char* name;
        int32_t length;
        bool escaped;
        if (c.p == c.end || *c.p != '"' || !EMJsonScanString(c, &name, &length, &escaped))
            return false;
        char decodedName[64];
        if (escaped && length <= int32_t(sizeof decodedName)) {
            length = EMJsonUnescape(name, length, decodedName);
            name = decodedName;
        } else if (escaped) {
            length = -1; // longer than any member name
        }
        EMJsonSkipSpace(c);
        if (c.p == c.end || *c.p != ':') return false;
        c.p++;
        EMJsonSkipSpace(c);
        if (c.p == c.end) return false;
        // A length of -1 must not reach FindMember, so such a name counts as unknown and its value
        // is skipped.
        int32_t member = length < 0 ? -1 : FindMember(name, length, expected);
        // The first occurrence wins: once member 3 has set bit 8, 8 >> 3 & 1 is 1 and a repeat is
        // only skipped.
        bool first = member >= 0 && !(seen >> member & 1);
        if (first) {
            seen |= 1ull << member;
            expected = member + 1;
            if (!ReadMember(c, member, record)) return false;
        } else if (!EMJsonSkipValue(c, 1)) {
            return false;
        }
        EMJsonSkipSpace(c);
        if (c.p == c.end) return false;
        if (*c.p == '}') {
            c.p++;
            return true;
        }
        if (*c.p++ != ',') return false;
    }
}

// Members absent from the line are not touched, so the record must hold its defaults on entry. An
// empty object is valid JSON but has no id, so it is kDropped, not kInvalid.
EMIndexLineReader::Result EMIndexLineReader::Read(const char* line, int32_t length,
                                                  EMMessage* record) {
    EMJsonCursor c{line, line + length};
    m_accountFound = false;
    EMJsonSkipSpace(c);
    if (c.p == c.end || *c.p != '{') return kInvalid;
    c.p++;
    EMJsonSkipSpace(c);
    bool closed = c.p < c.end && *c.p == '}';
    if (closed)
        c.p++;
    else if (!ReadMembers(c, record))
        return kInvalid;
    EMJsonSkipSpace(c);
    if (c.p != c.end) return kInvalid;
    if (record->id.IsEmpty() || EMStore::IsDemoMessageId(record->id.CStr()) || !m_accountFound)
        return kDropped;
    ApplyDefaults(record);
    // The index holds no bodies; EnsureBodyLoaded reads them from the message's file later.
    record->bodyLoaded = false;
    return kKept;
}
