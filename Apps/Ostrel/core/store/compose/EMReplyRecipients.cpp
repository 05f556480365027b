#include "EMReplyRecipients.h"

#include <cstring>
#include <new>

#include "EMMimeAddress.h"
#include "EMOwnAddress.h"
#include "EMRecordArray.h"
#include "EMStoreBlock.h"
#include "EMTextMatch.h"
#include "ZAlloc.h"
#include "ZAscii.h"

namespace {

// The addresses a reply already holds, by a hash of the text EMSameAddress
// compares (trimmed, ASCII case folded): a reply to thousands of
// recipients is built in one pass, not one per recipient.
class Taken {
public:
    Taken() = default;
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;
    ~Taken() { Release(); }

    bool Contains(const ZString& address) const {
        if (m_capacity == 0) return false;
        for (uint32_t at = Hash(address) & (m_capacity - 1);; at = (at + 1) & (m_capacity - 1)) {
            const ZString& a = m_slots[at];
            if (a.IsEmpty()) return false;
            if (EMSameAddress(a.CStr(), a.Length(), address.CStr(), address.Length())) return true;
        }
    }
    // False without memory.
    bool Insert(const ZString& address) {
        if (2 * (m_count + 1) > m_capacity && !Grow()) return false;
        Place(m_slots, m_capacity, address);
        m_count++;
        return true;
    }

private:
    static uint32_t Hash(const ZString& address) {
        const char* p = address.CStr();
        int32_t n = address.Length();
        EMTrimSpan(&p, &n);
        uint32_t h = 2166136261u;
        for (int32_t i = 0; i < n; i++)
            h = (h ^ uint8_t(ZAscii::Lower(p[i]))) * 16777619u;
        return h;
    }
    static void Place(ZString* slots, uint32_t capacity, const ZString& address) {
        uint32_t at = Hash(address) & (capacity - 1);
        while (!slots[at].IsEmpty())
            at = (at + 1) & (capacity - 1);
        slots[at] = address;
    }
    bool Grow() {
        uint32_t capacity = m_capacity ? 2 * m_capacity : 16;
        auto* slots = static_cast<ZString*>(ZMalloc(sizeof(ZString) * uint64_t(capacity)));
        if (!slots) return false;
        for (uint32_t i = 0; i < capacity; i++)
            new (&slots[i]) ZString();
        for (uint32_t i = 0; i < m_capacity; i++)
            if (!m_slots[i].IsEmpty()) Place(slots, capacity, m_slots[i]);
        Release();
        m_slots = slots;
        m_capacity = capacity;
        return true;
    }
    void Release() {
        EMDestroyRecords(m_slots, int32_t(m_capacity));
        ZFree(m_slots);
        m_slots = nullptr;
        m_capacity = 0;
    }

    ZString* m_slots = nullptr;
    uint32_t m_capacity = 0; // a power of two, at least twice the count
    uint32_t m_count = 0;
};

// The address reader puts the local part (or the whole address) where a
// mailbox has no name: that is no name to write again.
ZString RealName(const ZString& name, const ZString& address) {
    int32_t at = address.FindChar('@');
    bool standIn = name.Equals(address) || (at == name.Length() && at > 0 &&
                                            memcmp(name.CStr(), address.CStr(), size_t(at)) == 0);
    return standIn ? ZString() : name;
}

// Whether an address is there at all: a local part and a domain around an
// at sign. "Reply-To: Customer Care" reads as the word "CustomerCare". An
// address that is there but malformed stays, so its send fails aloud rather
// than the reply going elsewhere unseen.
bool HasAddress(const ZString& address) {
    int32_t at = address.FindChar('@');
    return at > 0 && at < address.Length() - 1;
}

// Adds the mailbox unless it is the user's, the reply holds it already, or
// it holds no address.
bool Add(EMReplyMailboxes& out, const ZString& name, const ZString& address, Taken& taken) {
    if (!HasAddress(address) || EMIsOwnAddress(address) || taken.Contains(address)) return true;
    EMReplyMailbox* slot = out.Append();
    if (!slot || !taken.Insert(address)) return false;
    slot->name = RealName(name, address);
    slot->address = address;
    return true;
}

// Every mailbox of an address header, by the rule of Add.
bool AddList(EMReplyMailboxes& out, const ZString& list, Taken& taken) {
    if (list.IsEmpty()) return true;
    int32_t capacity = 1;
    for (const char* p = list.CStr(); *p; p++)
        capacity += *p == ',' || *p == ';';
    uint64_t bytes = sizeof(ZString) * uint64_t(capacity);
    auto* addresses = static_cast<ZString*>(ZMalloc(bytes));
    auto* names = static_cast<ZString*>(ZMalloc(bytes));
    bool ok = addresses && names;
    if (ok) {
        for (int32_t i = 0; i < capacity; i++) {
            new (&addresses[i]) ZString();
            new (&names[i]) ZString();
        }
        int32_t n = EMMime::ParseAddressList(list.CStr(), addresses, names, capacity);
        for (int32_t i = 0; i < n && ok; i++)
            ok = Add(out, names[i], addresses[i], taken);
        EMDestroyRecords(addresses, capacity);
        EMDestroyRecords(names, capacity);
    }
    ZFree(addresses);
    ZFree(names);
    return ok;
}

} // namespace

bool EMBuildReplyRecipients(const EMMessage& m, bool all, EMReplyRecipients* out) {
    out->to.Clear(false);
    out->cc.Clear(false);
    Taken taken; // To, then Cc: no address twice in either or across them
    bool ok;
    if (EMIsOwnAddress(m.fromAddr)) {
        ok = AddList(out->to, m.toList, taken);
        if (ok && out->to.count == 0) ok = AddList(out->to, m.ccList, taken);
    } else {
        ok = AddList(out->to, m.replyTo, taken);
        if (ok && out->to.count == 0) ok = Add(out->to, m.fromName, m.fromAddr, taken);
    }
    // With no one to answer, no one is copied either.
    if (ok && all && out->to.count > 0)
        ok = AddList(out->cc, m.toList, taken) && AddList(out->cc, m.ccList, taken);
    return ok;
}

ZString EMReplyAddressList(const EMReplyMailboxes& mailboxes) {
    ZString out;
    for (int32_t i = 0; i < mailboxes.count; i++) {
        if (i > 0) out.AppendCString(", ");
        const EMReplyMailbox& m = mailboxes.items[i];
        out.Append(EMMime::FormatAddress(m.name.CStr(), m.address.CStr()));
    }
    return out;
}
