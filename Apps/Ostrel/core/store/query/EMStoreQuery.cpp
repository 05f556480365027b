// Message queries: select in table order, sort only as far as the page
// needs, fold threads, cut the page, write the answer.
#include "EMStoreQuery.h"

#include "EMContactIndex.h"
#include "EMMessageJson.h"
#include "EMQuerySelect.h"
#include "EMSortKeys.h"
#include "EMStoreBlock.h"
#include "EMThreadGroups.h"
#include "ZAlloc.h"
#include "ZLog.h"
#include "ZTime.h"

namespace {

struct Page {
    int32_t offset;
    int32_t limit; // 0: no limit
    ZString items = ZString::FromCString("[");
    int32_t written = 0;
    bool hasMore = false;
};

struct Matches {
    EMSortKey* keys = nullptr;
    int32_t count = 0;
    ~Matches() { ZFree(keys); }
};

void AppendItem(Page& page, const EMContactIndex& contacts, int32_t index, int32_t threadCount) {
    const EMMessage& m = EMStoreState().messages.items[index];
    if (page.written++ > 0) page.items.AppendChar(',');
    EMAppendListItem(page.items, m, threadCount, contacts.IsVip(m.fromAddr));
}

bool Select(Matches& matches, const EMMessageQuery& query, const EMContactIndex& contacts) {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    matches.keys =
        static_cast<EMSortKey*>(ZMalloc(sizeof(EMSortKey) * (uint64_t(messages.count) + 1)));
    if (!matches.keys) return false;
    EMQuerySelect select(query, contacts, ZTime::NowUnix());
    EMSortBy by = EMSortByName(query.sortBy.CStr());
    // Records a few ahead, and the texts of the one after the next.
    constexpr int32_t kAhead = 8;
    for (int32_t i = 0; i < messages.count; i++) {
        if (i + kAhead < messages.count) __builtin_prefetch(&messages.items[i + kAhead]);
        if (i + kAhead / 2 < messages.count) select.Prefetch(i + kAhead / 2);
        if (select.Selects(i))
            matches.keys[matches.count++] = EMSortKeyOf(messages.items[i], i, by);
    }
    return true;
}

// Every match its own entry: only the matches up to the end of the page
// are put in order.
void WritePlain(Page& page, Matches& matches, const EMContactIndex& contacts) {
    int64_t end = page.limit > 0 ? int64_t(page.offset) + page.limit : matches.count;
    if (end > matches.count) end = matches.count;
    EMSortPrefix(matches.keys, matches.count, int32_t(end));
    for (int64_t p = page.offset; p < end; p++)
        AppendItem(page, contacts, int32_t(matches.keys[p].index), 1);
    page.hasMore = page.limit > 0 && matches.count > end;
}

// Threads in the order of their newest (first sorted) match. The order is
// extended a chunk at a time, as far as the walk gets.
void WriteGrouped(Page& page, Matches& matches, const EMContactIndex& contacts,
                  EMThreadGroups& groups) {
    // Most threads hold few matches: twice the page's end is a fair start.
    int64_t guess = 2 * (int64_t(page.offset) + page.limit);
    int32_t sorted = 0, chunk = guess < 64 ? 64 : guess > (1 << 24) ? (1 << 24) : int32_t(guess);
    int32_t group = 0;
    for (int32_t p = 0; p < matches.count; p++) {
        if (p == sorted) {
            int32_t want = page.limit > 0 ? chunk : matches.count - p;
            EMSortPrefix(matches.keys + p, matches.count - p, want);
            sorted = want >= matches.count - p ? matches.count : p + want;
            chunk = chunk < (1 << 24) ? chunk * 2 : chunk;
        }
        int32_t index = int32_t(matches.keys[p].index);
        if (groups.IsConsumed(index)) continue;
        groups.Claim(index);
        if (group++ < page.offset) continue;
        if (page.limit > 0 && page.written == page.limit) {
            page.hasMore = true;
            return;
        }
        AppendItem(page, contacts, index, groups.ThreadCount(index));
    }
}

} // namespace

namespace EMStore {

void QueryMessagesJson(ZString& out, const EMMessageQuery& query) {
    Page page{query.offset > 0 ? query.offset : 0, query.limit > 0 ? query.limit : 0};
    EMContactIndex contacts;
    contacts.Build();
    Matches matches;
    if (!Select(matches, query, contacts)) {
        ZLOG(ZLog::kError, "EMStore", "query: no memory for the match list");
    } else if (query.groupByThread && matches.count > 0) {
        EMThreadGroups groups;
        if (groups.Build()) {
            WriteGrouped(page, matches, contacts, groups);
        } else {
            ZLOG(ZLog::kError, "EMStore", "query: no memory to group threads; listing messages");
            WritePlain(page, matches, contacts);
        }
    } else {
        WritePlain(page, matches, contacts);
    }
    ZString::Format(out,
                    "{\"totalMatched\":%d,\"offset\":%d,\"limit\":%d,\"hasMore\":%s,"
                    "\"groupByThread\":%s,\"items\":",
                    matches.count, page.offset, page.limit, page.hasMore ? "true" : "false",
                    query.groupByThread ? "true" : "false");
    out.Append(page.items);
    out.AppendCString("]}");
}

} // namespace EMStore
