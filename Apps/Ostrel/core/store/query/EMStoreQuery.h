// Message list queries: which messages a view of the page shows, in which
// order, folded into threads or not, one page at a time; and the small
// lookups other store operations share (a sender's contact flags, tag
// lists).
#pragma once

#include <cstdint>

#include "EMStoreRecords.h"
#include "ZString.h"

namespace EMStore {

// Answers the query as
//   {"totalMatched":N,"offset":O,"limit":L,"hasMore":B,"groupByThread":B,"items":[...]}
// with one list item per entry (per thread when grouping). Selection: the
// account ("", "ALL" or "*" for all), then contactEmail (a From, To or Cc
// address that is the same address), else tagId, else the folder or one of
// the virtual folders "UNIFIED_INBOX", "UNREAD", "STARRED", "TODO",
// "WITH_ATTACH", "VIP", "TODAY", "ALL_MAIL"; then the flag filters and the
// keyword ("regex:" and a pattern, or plain text) in the scope "SUBJECT",
// "FROM", "BODY", "ATTACHMENT" or anything else for all fields. Bodies a
// search needs are read from the message files and not kept. Changes
// nothing else in the store.
void QueryMessagesJson(ZString& out, const EMMessageQuery& query);

// The flags of the first contact whose email is the same address (whole,
// ignoring ASCII case and surrounding blanks). Each out may be null; the
// given ones are set to false first. False when no contact has it.
bool LookupContactFlags(const char* address, bool* isVip, bool* isWhitelisted, bool* isBlacklisted);

// Tag lists are tag ids joined by "|" with no separator at either end.
// Contains: the tag is one whole entry of the list (exact bytes).
bool TagListContains(const char* tags, const char* tag);
// The list with the tag added at the end, unless it is empty or already
// there.
void TagListAdd(ZString& out, const char* tags, const char* tag);
// The list without any entry equal to the tag, empty entries dropped too.
void TagListRemove(ZString& out, const char* tags, const char* tag);

// The list order of messages a and b (table indexes): pinned ones first,
// then by sortBy ("DATE_ASC", "SIZE_DESC", "PRIORITY_ASC", anything else
// newest first), equal keys in table order. A strict total order.
bool MessageSortsBefore(int32_t a, int32_t b, const char* sortBy);
// Sorts indexes[first..last] (both included) by MessageSortsBefore.
void SortMessageIndices(int32_t* indexes, int32_t first, int32_t last, const char* sortBy);

} // namespace EMStore
