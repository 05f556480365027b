// vCard import into the address book. The reader stores a batch of cards
// at a time and says where it stopped, so a large file costs memory for one
// batch only, the batches see the lines the reader sees, and every card
// past a limit is counted, not dropped unseen.
#include "EMRecordArray.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreLimits.h"
#include "EMStoreOrganiser.h"
#include "EMTextMatch.h"
#include "EMTextSet.h"
#include "EMVCard.h"
#include "ZAlloc.h"

#include <new>

namespace {

constexpr int32_t kPerImport = kEMMaxContactsPerImport;

// Batches of at most kPerImport cards with an address.
class CardBatches {
public:
    CardBatches(const char* text, bool unicodeMarked)
        : m_at(text), m_unicodeMarked(unicodeMarked) {}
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
    // The contacts of the next batch, and the cards of it the reader could
    // not store (no address, never ended); false at the end of the text.
    bool Next(int32_t* count, int32_t* dropped) {
        if (!m_at || !*m_at) return false;
        *count =
            EMMime::ParseContactsVCard(m_at, m_cards, kPerImport, &m_at, dropped, m_unicodeMarked);
        return true;
    }
    EMContact& Card(int32_t i) { return m_cards[i]; }

private:
    const char* m_at;
    bool m_unicodeMarked;
    EMContact* m_cards = nullptr;
    int32_t m_built = 0;
};

struct ImportCounts {
    int32_t imported = 0;
    int32_t skipped = 0;
    int32_t refused = 0;
    int32_t seen = 0; // cards with a new address, in file order
};

// Of the cards a limit kept out, as many as the address book has room
// left for wait for the next import of the file; it has none for the rest.
int32_t NoRoom(int32_t refused) {
    int32_t room = kEMMaxContacts - EMStoreState().contacts.count;
    return room > 0 ? (refused > room ? refused - room : 0) : refused;
}

bool Add(EMContact& card) {
    EMContact* c = EMStore::AppendContact();
    if (!c) return false;
    EMContact::MoveAssign(*c, card);
    EMStore::NewId(c->id, "ct");
    if (c->avatarColor.IsEmpty()) c->avatarColor.AssignCString("#2563EB");
    if (c->groupName.IsEmpty()) c->groupName.AssignCString("导入联系人");
    return true;
}

// A copy of the address of a card a limit left out: the batch's card is
// reused, and the set must still find the address.
struct KeptAddress {
    ZString text;
    static KeptAddress& MoveAssign(KeptAddress& target, KeptAddress& source) {
        target.text.Swap(source.text); // the block, which the set points at, stays
        return target;
    }
};

// The addresses met so far: the stored contacts' and those imported (the
// set points at the stored strings, which outlive it), and those a limit
// left out (at copies kept here), so that a later card of one of them is
// no new contact either.
class KnownAddresses {
public:
    bool Init() {
        const EMStoreTable<EMContact>& contacts = EMStoreState().contacts;
        if (!m_set.Init(contacts.count + kPerImport, true)) return false;
        for (int32_t i = 0; i < contacts.count; i++) {
            const char* email = contacts.items[i].email.CStr();
            int32_t length = contacts.items[i].email.Length();
            EMTrimSpan(&email, &length);
            if (length > 0) Remember(email, length);
        }
        return true;
    }
    bool Has(const char* email, int32_t length) const { return m_set.Find(email, length) >= 0; }
    // The set grows by doubling: a file may leave out any number of cards.
    void Remember(const char* email, int32_t length) {
        int32_t room = m_set.Capacity();
        if (m_set.Count() < room || m_set.Reserve(room * 2)) m_set.Add(email, length);
    }
    void RememberCopy(const char* email, int32_t length) {
        KeptAddress* kept = m_leftOut.Append();
        if (!kept) return;
        kept->text = ZString::FromData(email, length);
        if (kept->text.Length() == length) Remember(kept->text.CStr(), length);
    }

private:
    EMTextSet m_set;
    EMStoreTable<KeptAddress> m_leftOut{0};
};

// A card a limit keeps out counts once per address: a later card of the
// same address is skipped, as the next import of the file skips it, so the
// cards said to wait are those the next imports take.
void Take(EMContact& card, KnownAddresses& known, ImportCounts& counts) {
    const char* email = card.email.CStr();
    int32_t length = card.email.Length();
    EMTrimSpan(&email, &length);
    if (length == 0 || known.Has(email, length)) {
        counts.skipped++;
        return;
    }
    if (counts.seen++ >= kPerImport || !Add(card)) {
        counts.refused++;
        known.RememberCopy(email, length);
        return;
    }
    known.Remember(email, length);
    counts.imported++;
}

} // namespace

namespace EMStore {

int32_t ImportContactsVCard(const char* text, int32_t* outSkipped, int32_t* outRefused,
                            int32_t* outBookFull, bool unicodeMarked) {
    ImportCounts counts;
    CardBatches batches(text && *text ? text : "", unicodeMarked);
    KnownAddresses known;
    int32_t parsed = 0, dropped = 0;
    if (text && *text && batches.Init() && known.Init()) {
        while (batches.Next(&parsed, &dropped)) {
            counts.skipped += dropped; // every card the reader begins is counted
            for (int32_t i = 0; i < parsed; i++)
                Take(batches.Card(i), known, counts);
        }
    }
    if (counts.imported > 0) Save();
    if (outSkipped) *outSkipped = counts.skipped;
    if (outRefused) *outRefused = counts.refused;
    if (outBookFull) *outBookFull = NoRoom(counts.refused);
    return counts.imported;
}

} // namespace EMStore
