/*
 * Decides, one message at a time, whether a query's list holds it. The constructor reduces the
 * query to one place, one search scope and one prepared keyword; Selects then tests the account,
 * the place, the flags and the keyword, and stops at the first that fails. The tests that read a
 * message file come last, because they cost the most. The query must outlive the selector, which
 * keeps a pointer into its contact address. Prefetch only warms the cache and has no effect on the
 * result.
 */
#include "EMQuerySelect.h"

#include "EMBodyLease.h"
#include "EMMimeAddress.h"
#include "EMRecordArray.h"
#include "EMStoreBlock.h"
#include "EMStoreIdText.h"
#include "EMStoreQuery.h"
#include "ZAlloc.h"

#include <cstring>
#include <new>

namespace {

constexpr int64_t kTodaySeconds = 86400;

bool InTrash(const EMMessage& m) {
    return EMIsText(m.folderId, "TRASH");
}

bool InSpam(const EMMessage& m) {
    return EMIsText(m.folderId, "SPAM");
}

// One of the mailboxes of an address header is the address.
bool ListHasAddress(const ZString& list, const char* address, int32_t length) {
    if (list.IsEmpty()) return false;
    int32_t capacity = 1;
    for (const char* p = list.CStr(); *p; p++)
        capacity += *p == ',' || *p == ';';
    auto* found = static_cast<ZString*>(ZMalloc(sizeof(ZString) * uint64_t(capacity)));
    if (!found) return false;
    // ZMalloc returns raw memory, so every slot is constructed before the parser assigns to it.
    // That is also why all of capacity is destroyed below, not just the n entries found.
    for (int32_t i = 0; i < capacity; i++)
        new (&found[i]) ZString();
    int32_t n = EMMime::ParseAddressList(list.CStr(), found, nullptr, capacity);
    bool has = false;
    for (int32_t i = 0; i < n && !has; i++)
        has = EMSameAddress(found[i].CStr(), found[i].Length(), address, length);
    EMDestroyRecords(found, capacity);
    ZFree(found);
    return has;
}

} // namespace

EMQuerySelect::EMQuerySelect(const EMMessageQuery& query, const EMContactIndex& contacts,
                             int64_t now)
    : m_query(query), m_contacts(contacts), m_now(now) {
    const ZString& account = query.accountId;
    m_allAccounts = account.IsEmpty() || EMIsText(account, "ALL") || EMIsText(account, "*");
    const ZString& folder = query.folderId;
    static const struct {
        const char* name;
        Place place;
    } kVirtual[] = {{"UNIFIED_INBOX", Place::kInbox},
                    {"INBOX", Place::kInbox},
                    {"UNREAD", Place::kUnread},
                    {"STARRED", Place::kStarred},
                    {"TODO", Place::kTodo},
                    {"WITH_ATTACH", Place::kWithAttach},
                    {"VIP", Place::kVip},
                    {"TODAY", Place::kToday},
                    {"ALL_MAIL", Place::kAllMail}};
    // From here the later assignment wins: a virtual folder name over a plain folder, a tag over
    // both, a contact address over all. A query with folder "STARRED", a tag and a contact ends as
    // kContact. A name that is not in the table, such as "TRASH", stays kFolder and is compared
    // with the message's own folder id.
    m_place = folder.IsEmpty() ? Place::kInbox : Place::kFolder;
    for (const auto& v : kVirtual)
        if (EMIsText(folder, v.name)) m_place = v.place;
    if (!query.tagId.IsEmpty()) m_place = Place::kTag;
    if (!query.contactEmail.IsEmpty()) {
        m_place = Place::kContact;
        m_contactEmail = query.contactEmail.CStr();
        m_contactEmailLength = query.contactEmail.Length();
        // Moves only the pointer and length kept here; the query's string is left as it is.
        EMTrimSpan(&m_contactEmail, &m_contactEmailLength);
    }
    const ZString& scope = query.searchScope;
    m_scope = EMIsText(scope, "SUBJECT")      ? Scope::kSubject
              : EMIsText(scope, "FROM")       ? Scope::kFrom
              : EMIsText(scope, "BODY")       ? Scope::kBody
              : EMIsText(scope, "ATTACHMENT") ? Scope::kAttachment
                                              : Scope::kAll;
    m_hasKeyword = !query.searchKeyword.IsEmpty();
    const char* pattern = nullptr;
    // The pattern is used only when this returns true. An empty keyword is prepared too, but
    // m_hasKeyword keeps it from being matched.
    bool regex = EMIsRegexText(query.searchKeyword, &pattern);
    m_keyword.Init(regex ? pattern : query.searchKeyword.CStr(), regex);
}

// Unread leaves out both trash and spam; starred, to-do, attachments, VIP and today leave out
// trash only. Contact, tag and all mail show messages from either.
bool EMQuerySelect::InPlace(const EMMessage& m) const {
    switch (m_place) {
    case Place::kContact:
        // The sender is compared first because the other two lists must be parsed into newly
        // allocated strings.
        return EMSameAddress(m.fromAddr.CStr(), m.fromAddr.Length(), m_contactEmail,
                             m_contactEmailLength) ||
               ListHasAddress(m.toList, m_contactEmail, m_contactEmailLength) ||
               ListHasAddress(m.ccList, m_contactEmail, m_contactEmailLength);
    case Place::kTag:
        return EMStore::TagListContains(m.tags.CStr(), m_query.tagId.CStr());
    case Place::kInbox:
        return EMIsText(m.folderId, "INBOX");
    case Place::kUnread:
        return !m.isRead && !InTrash(m) && !InSpam(m);
    case Place::kStarred:
        return m.isStarred && !InTrash(m);
    case Place::kTodo:
        return m.isTodo && !InTrash(m);
    case Place::kWithAttach:
        return m.attachmentCount > 0 && !InTrash(m);
    case Place::kVip:
        return !InTrash(m) && m_contacts.IsVip(m.fromAddr);
    case Place::kToday: {
        // A date so far back that the difference overflows is not today.
        int64_t age;
        // A sliding 24 hours, not the calendar day: an age of 86400 still passes, 86401 does not.
        // A date ahead of the clock gives a negative age and passes too.
        return !__builtin_sub_overflow(m_now, m.dateSec, &age) && age <= kTodaySeconds &&
               !InTrash(m);
    }
    case Place::kAllMail:
        return true;
    case Place::kFolder:
        return m.folderId.Equals(m_query.folderId);
    }
    return false;
}

// The filters add up: with unreadOnly and starredOnly both set, a message must be unread and
// starred.
bool EMQuerySelect::PassesFlags(const EMMessage& m) const {
    const EMMessageQuery& q = m_query;
    return !(q.unreadOnly && m.isRead) && !(q.starredOnly && !m.isStarred) &&
           !(q.hasAttachmentOnly && m.attachmentCount < 1) && !(q.todoOnly && !m.isTodo);
}

// The fields only the message file holds, read for this test alone.
bool EMQuerySelect::MatchesBodyFields(int32_t index, bool text, bool attachments) {
    // The loaded fields are read through the table's record, so the lease must stay in scope until
    // the last test is done.
    EMBodyLease body;
    body.Load(index);
    const EMMessage& m = EMStoreState().messages.items[index];
    if (text && m_keyword.Matches(m.textBody)) return true;
    if (!attachments) return false;
    // Keeps the loop within the attachment limit even when the message counts more.
    int32_t n = m.attachmentCount < kEMMaxAttachments ? m.attachmentCount : kEMMaxAttachments;
    for (int32_t i = 0; i < n; i++)
        if (m_keyword.Matches(m.attachments[i].fileName)) return true;
    return false;
}

bool EMQuerySelect::MatchesKeyword(int32_t index) {
    const EMMessage& m = EMStoreState().messages.items[index];
    switch (m_scope) {
    case Scope::kSubject:
        return m_keyword.Matches(m.subject);
    case Scope::kFrom:
        return m_keyword.Matches(m.fromName) || m_keyword.Matches(m.fromAddr);
    case Scope::kBody:
        // The note first: it needs no file, and either one suffices.
        return m_keyword.Matches(m.stickyNote) || MatchesBodyFields(index, true, false);
    case Scope::kAttachment:
        return MatchesBodyFields(index, false, true);
    case Scope::kAll:
        return m_keyword.Matches(m.subject) || m_keyword.Matches(m.fromName) ||
               m_keyword.Matches(m.fromAddr) || m_keyword.Matches(m.toList) ||
               m_keyword.Matches(m.snippet) || m_keyword.Matches(m.stickyNote) ||
               m_keyword.Matches(m.todoNote) || MatchesBodyFields(index, true, true);
    }
    return false;
}

// The query loop fetches the record itself eight messages ahead and calls this four ahead, so the
// string pointers read here should already be in the cache.
void EMQuerySelect::Prefetch(int32_t index) const {
    const EMMessage& m = EMStoreState().messages.items[index];
    __builtin_prefetch(m.folderId.Header());
    if (!m_hasKeyword) return;
    if (m_scope == Scope::kSubject || m_scope == Scope::kAll)
        __builtin_prefetch(m.subject.Header());
    if (m_scope == Scope::kFrom || m_scope == Scope::kAll) {
        __builtin_prefetch(m.fromName.Header());
        __builtin_prefetch(m.fromAddr.Header());
    }
}

// The index is not checked, so it must be within the message table.
bool EMQuerySelect::Selects(int32_t index) {
    const EMMessage& m = EMStoreState().messages.items[index];
    if (!m_allAccounts && !m.accountId.Equals(m_query.accountId)) return false;
    if (!InPlace(m) || !PassesFlags(m)) return false;
    return !m_hasKeyword || MatchesKeyword(index);
}
