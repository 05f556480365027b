// The address book for the page, with the number of messages exchanged with
// each contact. The counts come from one pass over the messages against a
// map of the contacts' addresses, not from a scan per contact.
#include "EMJsonMembers.h"
#include "EMMimeAddress.h"
#include "EMRecordArray.h"
#include "EMStoreBlock.h"
#include "EMStoreIdText.h"
#include "EMStoreOrganiser.h"
#include "EMTextMatch.h"
#include "EMTextSet.h"
#include "ZAlloc.h"

#include <cstring>
#include <new>

namespace {

// Messages per contact address: a message counts once for an address that
// is its sender or one of its To recipients.
class InteractionCounts {
public:
    ~InteractionCounts() {
        ZFree(m_counts);
        ZFree(m_lastMessage);
        EMDestroyRecords(m_scratch, m_scratchCapacity);
        ZFree(m_scratch);
    }

    // False without memory: every count then reads 0.
    bool Build() {
        const EMStoreBlock& s = EMStoreState();
        uint64_t n = uint64_t(s.contacts.count) + 1;
        m_counts = static_cast<int32_t*>(ZCalloc(n, sizeof(int32_t)));
        m_lastMessage = static_cast<int32_t*>(ZMalloc(n * sizeof(int32_t)));
        if (!m_counts || !m_lastMessage || !m_emails.Init(s.contacts.count, true)) return false;
        for (uint64_t i = 0; i < n; i++)
            m_lastMessage[i] = -1;
        for (int32_t i = 0; i < s.contacts.count; i++)
            Add(s.contacts.items[i].email);
        if (m_emails.Count() == 0) return true;
        for (int32_t i = 0; i < s.messages.count; i++) {
            const EMMessage& m = s.messages.items[i];
            Count(m.fromAddr.CStr(), m.fromAddr.Length(), i);
            if (!m.toList.IsEmpty() && !CountList(m.toList, i)) return false;
        }
        return true;
    }

    int32_t Of(const ZString& email) const {
        int32_t number = Find(email);
        return number >= 0 && m_counts ? m_counts[number] : 0;
    }

private:
    static void Span(const ZString& text, const char** p, int32_t* length) {
        *p = text.CStr();
        *length = text.Length();
        EMTrimSpan(p, length);
    }
    int32_t Add(const ZString& email) {
        const char* p;
        int32_t length;
        Span(email, &p, &length);
        return length > 0 ? m_emails.Add(p, length) : -1;
    }
    int32_t Find(const ZString& email) const {
        const char* p;
        int32_t length;
        Span(email, &p, &length);
        return length > 0 ? m_emails.Find(p, length) : -1;
    }
    void Count(const char* address, int32_t length, int32_t message) {
        EMTrimSpan(&address, &length);
        int32_t number = length > 0 ? m_emails.Find(address, length) : -1;
        if (number < 0 || m_lastMessage[number] == message) return;
        m_lastMessage[number] = message;
        m_counts[number]++;
    }
    bool CountList(const ZString& list, int32_t message) {
        int32_t pieces = 1;
        for (int32_t i = 0; i < list.Length(); i++)
            pieces += list.CStr()[i] == ',' || list.CStr()[i] == ';';
        if (!Reserve(pieces)) return false;
        int32_t n = EMMime::ParseAddressList(list.CStr(), m_scratch, nullptr, pieces);
        for (int32_t j = 0; j < n; j++)
            Count(m_scratch[j].CStr(), m_scratch[j].Length(), message);
        return true;
    }
    bool Reserve(int32_t pieces) {
        if (pieces <= m_scratchCapacity) return true;
        auto* grown = static_cast<ZString*>(ZMalloc(sizeof(ZString) * uint64_t(pieces)));
        if (!grown) return false;
        for (int32_t i = 0; i < pieces; i++)
            new (&grown[i]) ZString();
        EMDestroyRecords(m_scratch, m_scratchCapacity);
        ZFree(m_scratch);
        m_scratch = grown;
        m_scratchCapacity = pieces;
        return true;
    }

    EMTextSet m_emails; // the contacts' addresses, trimmed, case folded
    int32_t* m_counts = nullptr;
    int32_t* m_lastMessage = nullptr; // the message last counted per address
    ZString* m_scratch = nullptr;     // the addresses of one To list
    int32_t m_scratchCapacity = 0;
};

// The longest of the fields a keyword is looked for in: a pasted text
// longer than any of them is not prepared only to be refused.
int32_t LongestField(const EMStoreTable<EMContact>& contacts) {
    int32_t longest = 0;
    for (int32_t i = 0; i < contacts.count; i++) {
        const EMContact& c = contacts.items[i];
        for (const ZString* f : {&c.name, &c.email, &c.company, &c.department})
            longest = f->Length() > longest ? f->Length() : longest;
    }
    return longest;
}

// keyword: prepared once for the whole book, null for none.
bool Listed(const EMContact& c, const char* group, EMTextMatcher* keyword) {
    bool all = !group || !*group || strcmp(group, "ALL") == 0;
    bool inGroup = all || (strcmp(group, "VIP") == 0 && c.isVip) || EMIsText(c.groupName, group);
    if (!inGroup) return false;
    if (!keyword) return true;
    return keyword->Matches(c.name) || keyword->Matches(c.email) || keyword->Matches(c.company) ||
           keyword->Matches(c.department);
}

void WriteContact(ZString& out, const EMContact& c, int32_t interactions) {
    out.AppendChar('{');
    EMJsonString(out, "id", c.id);
    EMJsonString(out, "name", c.name);
    EMJsonString(out, "email", c.email);
    EMJsonString(out, "company", c.company);
    EMJsonString(out, "department", c.department);
    EMJsonString(out, "title", c.title);
    EMJsonString(out, "phone", c.phone);
    EMJsonString(out, "groupName", c.groupName);
    EMJsonBool(out, "isVip", c.isVip);
    EMJsonBool(out, "isWhitelisted", c.isWhitelisted);
    EMJsonBool(out, "isBlacklisted", c.isBlacklisted);
    EMJsonString(out, "avatarColor", c.avatarColor);
    EMJsonString(out, "notes", c.notes);
    EMJsonInt(out, "interactionCount", interactions > 0 ? interactions : c.interactionCount);
    out.AppendChar('}');
}

} // namespace

namespace EMStore {

void GetContactsJson(ZString& out, const char* groupFilter, const char* keyword) {
    const EMStoreTable<EMContact>& contacts = EMStoreState().contacts;
    InteractionCounts counts;
    counts.Build();
    EMTextMatcher matcher;
    bool searched = keyword && *keyword;
    if (searched) matcher.Init(keyword, false, LongestField(contacts));
    ZString text = ZString::FromCString("[");
    bool first = true;
    for (int32_t i = 0; i < contacts.count; i++) {
        const EMContact& c = contacts.items[i];
        if (!Listed(c, groupFilter, searched ? &matcher : nullptr)) continue;
        if (!first) text.AppendChar(',');
        first = false;
        WriteContact(text, c, counts.Of(c.email));
    }
    text.AppendChar(']');
    out = text;
}

} // namespace EMStore
