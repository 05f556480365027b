// vCard import into the address book. The text is read a batch of cards at
// a time (cut where a card begins), so a large file costs memory for one
// batch only, and every card past a limit is counted, not dropped unseen.
#include "EMRecordArray.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreOrganiser.h"
#include "EMTextMatch.h"
#include "EMTextSet.h"
#include "EMVCard.h"
#include "ZAlloc.h"
#include "ZAscii.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t kPerImport = 256;

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// The logical line at p (continuation lines joined as the vCard reader
// joins them) begins a card.
bool BeginsCard(const char* p, const char* end) {
    static constexpr char kBegin[] = "BEGIN:VCARD";
    char head[sizeof kBegin - 1];
    size_t n = 0;
    while (p < end && n < sizeof head) {
        if (!IsBreak(*p)) {
            head[n++] = *p++;
            continue;
        }
        const char* next = p + (*p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1);
        if (next >= end || (*next != ' ' && *next != '\t')) break;
        p = next + 1;
    }
    return n == sizeof head && ZAscii::StartsWithNoCase(head, int32_t(n), kBegin);
}

// The next line at or after `from` (a line start, or inside a line) that
// begins a card, or the end of the text.
const char* NextCard(const char* from, const char* end) {
    for (const char* p = from; p < end;) {
        if (BeginsCard(p, end)) return p;
        while (p < end && !IsBreak(*p))
            p++;
        while (p < end && IsBreak(*p))
            p++;
        while (p < end && (*p == ' ' || *p == '\t')) { // a continuation, or no card
            while (p < end && !IsBreak(*p))
                p++;
            while (p < end && IsBreak(*p))
                p++;
        }
    }
    return end;
}

// Batches of at most kPerImport cards.
class CardBatches {
public:
    explicit CardBatches(const char* text) : m_at(text), m_end(text + strlen(text)) {
        m_at = NextCard(m_at, m_end);
    }
    ~CardBatches() {
        EMDestroyRecords(m_cards, m_built);
        ZFree(m_cards);
    }
    bool Init() {
        m_cards = static_cast<EMContact*>(ZMalloc(sizeof(EMContact) * kPerImport));
        if (!m_cards) return false;
        for (; m_built < kPerImport; m_built++)
            new (&m_cards[m_built]) EMContact();
        return true;
    }
    // The contacts of the next batch; false at the end of the text.
    bool Next(int32_t* count) {
        if (m_at >= m_end) return false;
        const char* stop = m_at;
        for (int32_t n = 0; n < kPerImport && stop < m_end; n++)
            stop = NextCard(stop + 1, m_end);
        ZString chunk = ZString::FromData(m_at, int32_t(stop - m_at));
        m_at = stop;
        *count = EMMime::ParseContactsVCard(chunk.CStr(), m_cards, kPerImport);
        return true;
    }
    EMContact& Card(int32_t i) { return m_cards[i]; }

private:
    const char* m_at;
    const char* m_end;
    EMContact* m_cards = nullptr;
    int32_t m_built = 0;
};

struct ImportCounts {
    int32_t imported = 0;
    int32_t skipped = 0;
    int32_t refused = 0;
    int32_t seen = 0; // cards with an address, in file order
};

bool Add(EMContact& card) {
    EMContact* c = EMStore::AppendContact();
    if (!c) return false;
    EMContact::MoveAssign(*c, card);
    EMStore::NewId(c->id, "ct");
    if (c->avatarColor.IsEmpty()) c->avatarColor.AssignCString("#2563EB");
    if (c->groupName.IsEmpty()) c->groupName.AssignCString("导入联系人");
    return true;
}

// Known addresses are the stored contacts' and those imported so far; the
// set points at the stored strings, which outlive it.
void Take(EMContact& card, EMTextSet& known, ImportCounts& counts) {
    const char* email = card.email.CStr();
    int32_t length = card.email.Length();
    EMTrimSpan(&email, &length);
    if (length == 0 || known.Find(email, length) >= 0) {
        counts.skipped++;
        return;
    }
    if (counts.seen++ >= kPerImport || !Add(card)) {
        counts.refused++;
        return;
    }
    known.Add(email, length);
    counts.imported++;
}

bool KnownAddresses(EMTextSet& known) {
    const EMStoreTable<EMContact>& contacts = EMStoreState().contacts;
    if (!known.Init(contacts.count + kPerImport, true)) return false;
    for (int32_t i = 0; i < contacts.count; i++) {
        const char* email = contacts.items[i].email.CStr();
        int32_t length = contacts.items[i].email.Length();
        EMTrimSpan(&email, &length);
        if (length > 0) known.Add(email, length);
    }
    return true;
}

} // namespace

namespace EMStore {

int32_t ImportContactsVCard(const char* text, int32_t* outSkipped, int32_t* outRefused) {
    ImportCounts counts;
    CardBatches batches(text && *text ? text : "");
    EMTextSet known;
    int32_t parsed = 0;
    if (text && *text && batches.Init() && KnownAddresses(known)) {
        while (batches.Next(&parsed))
            for (int32_t i = 0; i < parsed; i++)
                Take(batches.Card(i), known, counts);
    }
    if (counts.imported > 0) Save();
    if (outSkipped) *outSkipped = counts.skipped;
    if (outRefused) *outRefused = counts.refused;
    return counts.imported;
}

} // namespace EMStore
