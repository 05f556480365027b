#include "EMIndexLine.h"
#include "EMIndexMembers.h"
#include "EMJsonScan.h"
#include "EMStoreBlock.h"
#include "EMStoreTables.h"
#include "ZAlloc.h"

#include <cstring>

namespace {

// Byte comparison for the short texts compared per member, without a call.
bool SameBytes(const char* a, const char* b, int32_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        memcpy(&x, a, 8);
        memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n > 0; n--)
        if (*a++ != *b++) return false;
    return true;
}

bool Is(const ZString& s, const char* text, int32_t length) {
    return s.Length() == length && SameBytes(s.CStr(), text, length);
}

bool IsDemoAccountText(const char* text, int32_t length) {
    char id[16];
    if (length >= int32_t(sizeof id)) return false;
    memcpy(id, text, size_t(length));
    id[length] = '\0';
    return EMStore::IsDemoAccountId(id);
}

// A cache slot from the length and the first and last eight bytes.
int32_t CacheSlot(const char* text, int32_t length) {
    uint64_t head = 0, tail = 0;
    size_t n = length < 8 ? size_t(length) : 8;
    memcpy(&head, text, n);
    memcpy(&tail, text + length - n, n);
    uint64_t h = head * 0x9E3779B97F4A7C15ull ^ tail * 0xC2B2AE3D27D4EB4Full ^ uint64_t(length);
    return int32_t(h >> 58);
}

// The member with this name, trying `expected` first (lines in the written
// order match at once); -1 for an unknown name.
int32_t FindMember(const char* name, int32_t length, int32_t expected) {
    if (expected < kEMIndexMemberCount) {
        const EMIndexMember& m = kEMIndexMembers[expected];
        if (m.nameLength == length && SameBytes(m.name, name, length)) return expected;
    }
    for (int32_t i = 0; i < kEMIndexMemberCount; i++) {
        const EMIndexMember& m = kEMIndexMembers[i];
        if (m.nameLength == length && SameBytes(m.name, name, length)) return i;
    }
    return -1;
}

// Each member's quoted name and colon as three masked words, so that the
// name a line is expected to hold next is checked without a byte loop.
struct NameKey {
    uint64_t word[3];
    uint64_t mask[3];
};
constexpr int32_t kNameKeyBytes = 24;

struct NameKeys {
    NameKey keys[kEMIndexMemberCount] = {};
    NameKeys() {
        for (int32_t i = 0; i < kEMIndexMemberCount; i++) {
            const EMIndexMember& m = kEMIndexMembers[i];
            uint8_t text[kNameKeyBytes] = {}, mask[kNameKeyBytes] = {};
            int32_t n = m.nameLength + 3;
            if (n > kNameKeyBytes) continue; // an all-zero mask: checked byte by byte
            text[0] = '"';
            memcpy(text + 1, m.name, size_t(m.nameLength));
            text[n - 2] = '"';
            text[n - 1] = ':';
            memset(mask, 0xFF, size_t(n));
            memcpy(keys[i].word, text, sizeof text);
            memcpy(keys[i].mask, mask, sizeof mask);
        }
    }
};

const NameKeys& Keys() {
    static const NameKeys keys;
    return keys;
}

// At a member name: the written order's next name followed by its colon,
// with nothing to unescape or skip (every line the store writes).
bool IsExpectedName(const EMJsonCursor& c, int32_t expected) {
    if (expected >= kEMIndexMemberCount) return false;
    const NameKey& k = Keys().keys[expected];
    if (c.end - c.p >= kNameKeyBytes && k.mask[0]) {
        uint64_t w[3];
        memcpy(w, c.p, sizeof w);
        return ((w[0] ^ k.word[0]) & k.mask[0]) == 0 && ((w[1] ^ k.word[1]) & k.mask[1]) == 0 &&
               ((w[2] ^ k.word[2]) & k.mask[2]) == 0;
    }
    const EMIndexMember& m = kEMIndexMembers[expected];
    int32_t n = m.nameLength;
    return c.end - c.p >= n + 3 && c.p[0] == '"' && c.p[n + 1] == '"' && c.p[n + 2] == ':' &&
           SameBytes(c.p + 1, m.name, n);
}

// exact: the field holds the number as written.
bool ReadNumber(EMJsonCursor& c, const EMIndexMember& m, EMMessage* record, bool* exact) {
    int64_t v = 0;
    bool inRange = false, plain = false;
    if (!EMJsonScanNumber(c, &v, &inRange, &plain)) return false;
    *exact = false;
    if (!inRange) return true; // the default stays
    switch (m.kind) {
    case kEMIndexUInt32:
        record->*m.u32 = uint32_t(v);
        *exact = plain && v >= 0 && v <= 0xFFFFFFFFll;
        break;
    case kEMIndexInt32:
        record->*m.i32 = int32_t(v);
        *exact = plain && v >= -2147483648ll && v <= 2147483647ll;
        break;
    case kEMIndexInt64:
        record->*m.i64 = v;
        *exact = plain;
        break;
    default: // a size below zero means nothing
        record->*m.u64 = v < 0 ? 0 : uint64_t(v);
        *exact = plain && v >= 0;
        break;
    }
    return true;
}

bool ReadBool(EMJsonCursor& c, const EMIndexMember& m, EMMessage* record) {
    bool value = *c.p == 't';
    int32_t n = value ? 4 : 5;
    if (c.end - c.p < n) return false;
    // Compared as words: nine flags per line.
    uint32_t head;
    memcpy(&head, c.p, 4);
    uint32_t want;
    memcpy(&want, value ? "true" : "fals", 4);
    if (head != want || (!value && c.p[4] != 'e')) return false;
    c.p += n;
    record->*m.flag = value;
    return true;
}

} // namespace

// Defaults that stand in for a missing or empty member.
void EMIndexLineReader::ApplyDefaults(EMMessage* record) {
    static const ZString kInbox = ZString::FromCString("INBOX");
    bool filled = false;
    if (record->folderId.IsEmpty()) filled = true, record->folderId = kInbox;
    if (record->threadId.IsEmpty())
        filled = true, ZString::Format(record->threadId, "thr-%s", record->id.CStr());
    if (record->spfStatus.IsEmpty()) filled = true, record->spfStatus = EMAuthPassText();
    if (record->dkimStatus.IsEmpty()) filled = true, record->dkimStatus = EMAuthPassText();
    if (record->dmarcStatus.IsEmpty()) filled = true, record->dmarcStatus = EMAuthPassText();
    if (record->attachmentCount < 0) filled = true, record->attachmentCount = 0;
    if (record->attachmentCount > kEMMaxAttachments)
        filled = true, record->attachmentCount = kEMMaxAttachments;
    if (filled) m_canonical = false;
}

namespace {

// Slabs of up to 8 MiB: a few for the largest stores, one for a small one.
uint64_t SlabBytes(uint64_t textBytes) {
    constexpr uint64_t kLargest = 8u << 20;
    return textBytes < kLargest ? textBytes + 4096 : kLargest;
}

} // namespace

EMIndexLineReader::EMIndexLineReader(uint64_t textBytes) : m_arena(SlabBytes(textBytes)) {}

EMIndexLineReader::~EMIndexLineReader() {
    ZFree(m_scratch);
}

bool EMIndexLineReader::Decode(const char* body, int32_t length, int32_t* offset) {
    if (length > m_scratchSize - m_scratchUsed) {
        int64_t size = int64_t(m_scratchUsed) + length;
        if (size < int64_t(m_scratchSize) * 2) size = int64_t(m_scratchSize) * 2;
        if (size > INT32_MAX) return false;
        auto* grown = static_cast<char*>(ZRealloc(m_scratch, uint64_t(size)));
        if (!grown) return false;
        m_scratch = grown;
        m_scratchSize = int32_t(size);
    }
    *offset = m_scratchUsed;
    m_scratchUsed += EMJsonUnescape(body, length, m_scratch + m_scratchUsed);
    return true;
}

void EMIndexLineReader::Hold(int32_t member, int32_t slot, const char* text, int32_t length,
                             bool decoded) {
    HeldText& h = m_held[m_heldCount++];
    h.member = member;
    h.slot = slot;
    h.length = length;
    h.text = decoded ? nullptr : text;
    h.offset = decoded ? int32_t(text - m_scratch) : 0;
}

void EMIndexLineReader::Share(int32_t member, const char* text, int32_t length, bool decoded,
                              ZString& out) {
    if (length == 0) { // the shared empty, no block of its own
        out.Reset();
        return;
    }
    int32_t slot = CacheSlot(text, length);
    const ZString& cached = m_caches[member].slots[slot];
    if (Is(cached, text, length))
        out = cached;
    else
        Hold(member, slot, text, length, decoded);
}

// The held texts into the record, cut from the arena (a block of their own
// when that fails), and the shared ones into their caches.
void EMIndexLineReader::StoreTexts(EMMessage* record) {
    for (int32_t i = 0; i < m_heldCount; i++) {
        const HeldText& h = m_held[i];
        const char* text = h.text ? h.text : m_scratch + h.offset;
        ZString& out = record->*kEMIndexMembers[h.member].text;
        if (!m_arena.Make(out, text, h.length)) out = ZString::FromData(text, h.length);
        if (h.slot >= 0) m_caches[h.member].slots[h.slot] = out;
    }
    m_heldCount = 0;
}

bool EMIndexLineReader::SetAccount(int32_t member, const char* text, int32_t length, bool decoded,
                                   EMMessage* record) {
    const EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    // Lines of one account tend to come together: try the last match first.
    if (m_lastAccount < accounts.count && Is(accounts.items[m_lastAccount].id, text, length)) {
        record->accountId = accounts.items[m_lastAccount].id;
        return true;
    }
    int32_t i = EMStoreFindId(accounts, text, length);
    if (i >= 0) {
        m_lastAccount = i;
        record->accountId = accounts.items[i].id;
        return true;
    }
    // An account the settings no longer hold (a lost or replaced settings
    // file) keeps its mail: the index and the message files are all that is
    // left of it. Demo accounts are never read back, nor is their mail.
    m_demoAccount = IsDemoAccountText(text, length);
    if (length == 0 || m_demoAccount) return false;
    Share(member, text, length, decoded, record->accountId);
    return true;
}

bool EMIndexLineReader::ReadText(EMJsonCursor& c, int32_t member, EMMessage* record) {
    const char* body;
    int32_t length;
    bool escaped;
    if (!EMJsonScanString(c, &body, &length, &escaped)) return false;
    const char* text = body;
    if (escaped) {
        if (!EMJsonEscapesAreMinimal(body, length)) m_canonical = false;
        int32_t offset = 0;
        if (!Decode(body, length, &offset)) return false;
        text = m_scratch + offset;
        length = m_scratchUsed - offset;
    }
    const EMIndexMember& m = kEMIndexMembers[member];
    if (m.use == kEMIndexAccount)
        m_accountFound = SetAccount(member, text, length, escaped, record);
    else if (m.use == kEMIndexShared)
        Share(member, text, length, escaped, record->*m.text);
    else if (length == 0)
        (record->*m.text).Reset();
    else
        Hold(member, -1, text, length, escaped);
    return true;
}

bool EMIndexLineReader::ReadMember(EMJsonCursor& c, int32_t member, EMMessage* record) {
    const EMIndexMember& m = kEMIndexMembers[member];
    char first = *c.p;
    bool numberStart = first == '-' || (first >= '0' && first <= '9');
    // A value of another type than the member's leaves the default.
    if (m.kind == kEMIndexText && first == '"') return ReadText(c, member, record);
    if (m.kind == kEMIndexBool && (first == 't' || first == 'f')) return ReadBool(c, m, record);
    if (m.kind != kEMIndexText && m.kind != kEMIndexBool && numberStart) {
        bool exact = false;
        if (!ReadNumber(c, m, record, &exact)) return false;
        if (!exact) m_canonical = false;
        return true;
    }
    m_canonical = false; // the default stands in for it
    return EMJsonSkipValue(c, 1);
}

// The member whose name starts at the cursor, moving past its colon and
// any blanks: -1 for a name that is no member, -2 for broken text.
int32_t EMIndexLineReader::ReadName(EMJsonCursor& c, int32_t expected) {
    if (IsExpectedName(c, expected)) {
        c.p += kEMIndexMembers[expected].nameLength + 3;
        SkipSpace(c);
        return expected;
    }
    m_canonical = false; // out of order, unknown, repeated or spelt another way
    const char* name;
    int32_t length;
    bool escaped;
    if (c.p == c.end || *c.p != '"' || !EMJsonScanString(c, &name, &length, &escaped)) return -2;
    char decodedName[64];
    if (escaped && length <= int32_t(sizeof decodedName)) {
        length = EMJsonUnescape(name, length, decodedName);
        name = decodedName;
    } else if (escaped) {
        length = -1; // longer than any member name
    }
    SkipSpace(c);
    if (c.p == c.end || *c.p != ':') return -2;
    c.p++;
    SkipSpace(c);
    return length < 0 ? -1 : FindMember(name, length, expected);
}

bool EMIndexLineReader::ReadMembers(EMJsonCursor& c, EMMessage* record) {
    uint64_t seen = 0;
    int32_t expected = 0;
    for (;;) {
        int32_t member;
        if (IsExpectedName(c, expected)) { // how the store writes every name
            c.p += kEMIndexMembers[expected].nameLength + 3;
            SkipSpace(c);
            member = expected;
        } else {
            SkipSpace(c);
            member = ReadName(c, expected);
        }
        if (member == -2 || c.p == c.end) return false;
        bool first = member >= 0 && !(seen >> member & 1);
        if (first) {
            seen |= 1ull << member;
            expected = member + 1;
            if (!ReadMember(c, member, record)) return false;
        } else if (!EMJsonSkipValue(c, 1)) {
            return false;
        }
        SkipSpace(c);
        if (c.p == c.end) return false;
        if (*c.p == '}') {
            c.p++;
            m_seen = seen;
            if (expected != kEMIndexMemberCount) m_canonical = false;
            return true;
        }
        if (*c.p++ != ',') return false;
    }
}

EMIndexLineReader::Result EMIndexLineReader::Read(const char* line, int32_t length,
                                                  EMMessage* record) {
    EMJsonCursor c{line, line + length};
    StartLine();
    SkipSpace(c);
    if (c.p == c.end || *c.p != '{') return kInvalid;
    c.p++;
    SkipSpace(c);
    bool closed = c.p < c.end && *c.p == '}';
    if (closed)
        c.p++;
    else if (!ReadMembers(c, record))
        return kInvalid;
    SkipSpace(c);
    if (c.p != c.end) return kInvalid;
    return Finish(record);
}

bool EMIndexLineReader::ReadAsWritten(const char* text, const char* end, EMMessage* record,
                                      int32_t* length, Result* result) {
    EMJsonCursor c{text, end};
    StartLine();
    if (c.p == c.end || *c.p != '{') return false;
    c.p++;
    if (!ReadMembers(c, record) || !m_canonical) return false;
    if ((c.p != c.end && *c.p != '\n') || c.p - text > INT32_MAX) return false;
    *length = int32_t(c.p - text);
    *result = Finish(record);
    return true;
}

void EMIndexLineReader::StartLine() {
    m_accountFound = m_demoAccount = false;
    m_canonical = true;
    m_seen = 0;
    m_heldCount = 0;
    m_scratchUsed = 0;
}

EMIndexLineReader::Result EMIndexLineReader::Finish(EMMessage* record) {
    if (!m_accountFound && !m_demoAccount) return kDropped; // its texts are not needed
    StoreTexts(record);
    if (!m_accountFound) return record->id.IsEmpty() ? kDropped : kDemoMail;
    if (record->id.IsEmpty() || EMStore::IsDemoMessageId(record->id.CStr())) return kDropped;
    ApplyDefaults(record);
    record->bodyLoaded = false;
    return kKept;
}
