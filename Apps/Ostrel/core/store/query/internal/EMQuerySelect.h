// The selection step of a message query: whether one message of the table
// belongs to the answer (account, place, flags, keyword, in that order, so
// that message files are read only for messages that passed the rest).
#pragma once

#include <cstdint>

#include "EMContactIndex.h"
#include "EMMessage.h"
#include "EMStoreRecords.h"
#include "EMTextMatch.h"

class EMQuerySelect {
public:
    EMQuerySelect(const EMMessageQuery& query, const EMContactIndex& contacts, int64_t now);
    EMQuerySelect(const EMQuerySelect&) = delete;
    EMQuerySelect& operator=(const EMQuerySelect&) = delete;

    bool Selects(int32_t index);
    // Asks the cache for what Selects will read of a later message: the
    // test of a whole table waits on memory, not on comparing.
    void Prefetch(int32_t index) const;

private:
    enum class Place {
        kContact,
        kTag,
        kInbox,
        kUnread,
        kStarred,
        kTodo,
        kWithAttach,
        kVip,
        kToday,
        kAllMail,
        kFolder
    };
    enum class Scope { kSubject, kFrom, kBody, kAttachment, kAll };

    bool InPlace(const EMMessage& m) const;
    bool PassesFlags(const EMMessage& m) const;
    bool MatchesKeyword(int32_t index);
    bool MatchesBodyFields(int32_t index, bool text, bool attachments);

    const EMMessageQuery& m_query;
    const EMContactIndex& m_contacts;
    int64_t m_now;
    bool m_allAccounts;
    Place m_place;
    Scope m_scope;
    const char* m_contactEmail = "";
    int32_t m_contactEmailLength = 0;
    bool m_hasKeyword;
    EMTextMatcher m_keyword;
};
