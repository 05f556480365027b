// Folder counters, recomputed in one pass over the messages: each message
// finds its folder through a small hash of the folder ids. A few changed
// messages move them by their own shares instead.
#include "EMStoreBlock.h"
#include "EMStoreTables.h"
#include "ZAlloc.h"
#include "ZChecksum.h"

#include <cstring>

namespace {

struct FolderLookup {
    int32_t* heads = nullptr; // bucket -> first folder index, -1 when none
    int32_t* next = nullptr;  // folder index -> next folder in its bucket
    uint32_t mask = 0;
    int32_t* starred = nullptr; // the folders counted by flags, not by folder id
    int32_t starredCount = 0;
    int32_t* todo = nullptr;
    int32_t todoCount = 0;

    ~FolderLookup() {
        ZFree(heads);
        ZFree(next);
        ZFree(starred);
        ZFree(todo);
    }
};

uint32_t HashId(const ZString& id) {
    return ZFnv1a32(id.CStr(), id.Length());
}

bool IsId(const ZString& id, const char* text) {
    return id.Length() == int32_t(strlen(text)) && memcmp(id.CStr(), text, strlen(text)) == 0;
}

int32_t* Indexes(int32_t count) {
    return static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(count) + 1)));
}

bool Build(FolderLookup& lookup, const EMStoreTable<EMFolder>& folders) {
    uint32_t buckets = 16;
    while (buckets < uint32_t(folders.count) * 2)
        buckets *= 2;
    lookup.heads = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * buckets));
    lookup.next = Indexes(folders.count);
    lookup.starred = Indexes(folders.count);
    lookup.todo = Indexes(folders.count);
    if (!lookup.heads || !lookup.next || !lookup.starred || !lookup.todo) return false;
    memset(lookup.heads, 0xFF, sizeof(int32_t) * buckets);
    lookup.mask = buckets - 1;
    for (int32_t i = 0; i < folders.count; i++) {
        const ZString& id = folders.items[i].id;
        if (IsId(id, "STARRED"))
            lookup.starred[lookup.starredCount++] = i;
        else if (IsId(id, "TODO"))
            lookup.todo[lookup.todoCount++] = i;
    }
    // Backwards, so each chain lists its folders in table order.
    for (int32_t i = folders.count - 1; i >= 0; i--) {
        const ZString& id = folders.items[i].id;
        if (IsId(id, "STARRED") || IsId(id, "TODO")) continue;
        uint32_t b = HashId(id) & lookup.mask;
        lookup.next[i] = lookup.heads[b];
        lookup.heads[b] = i;
    }
    return true;
}

void Count(EMFolder& folder, const EMMessage& m) {
    folder.totalCount++;
    if (!m.isRead) folder.unreadCount++;
}

void CountAll(EMStoreTable<EMFolder>& folders, const int32_t* indexes, int32_t n,
              const EMMessage& m) {
    for (int32_t i = 0; i < n; i++)
        Count(folders.items[indexes[i]], m);
}

constexpr int32_t kFolderCache = 16;
constexpr int32_t kAhead = 16;

// What one folder text counts towards: the folders with that id, and
// whether it is the trash or spam folder.
struct FolderOf {
    const char* text = nullptr;
    int32_t* matches = nullptr;
    int32_t matchCount = 0;
    bool trash = false;
    bool spam = false;

    ~FolderOf() { ZFree(matches); }

    void Resolve(const ZString& id, const FolderLookup& lookup,
                 const EMStoreTable<EMFolder>& folders) {
        text = id.CStr();
        matchCount = 0;
        for (int32_t i = lookup.heads[HashId(id) & lookup.mask]; i >= 0; i = lookup.next[i])
            if (folders.items[i].id.Equals(id)) matches[matchCount++] = i;
        trash = IsId(id, "TRASH");
        spam = IsId(id, "SPAM");
    }
};

} // namespace

namespace EMStore {

void RecountFolders() {
    EMStoreBlock& s = EMStoreState();
    EMStoreTable<EMFolder>& folders = s.folders;
    for (int32_t i = 0; i < folders.count; i++)
        folders.items[i].unreadCount = folders.items[i].totalCount = 0;
    s.countedMessages = s.countedFolders = -1;
    FolderLookup lookup;
    if (!Build(lookup, folders)) return;
    // Loaded messages share their folder texts: each block is resolved
    // once while it stays in the small cache keyed by its address.
    FolderOf cache[kFolderCache];
    for (FolderOf& c : cache)
        if (!(c.matches = Indexes(folders.count))) return;
    for (int32_t k = 0; k < s.messages.count; k++) {
        const EMMessage& m = s.messages.items[k];
        // The walk waits on memory: the line of a message a few places
        // ahead is fetched early.
        if (k + kAhead < s.messages.count)
            __builtin_prefetch(&s.messages.items[k + kAhead].folderId);
        const char* text = m.folderId.CStr();
        FolderOf& f = cache[(reinterpret_cast<uintptr_t>(text) >> 4) % kFolderCache];
        if (f.text != text) f.Resolve(m.folderId, lookup, folders);
        for (int32_t j = 0; j < f.matchCount; j++)
            Count(folders.items[f.matches[j]], m);
        if (m.isStarred && !f.trash && !f.spam)
            CountAll(folders, lookup.starred, lookup.starredCount, m);
        if (m.isTodo && !f.trash) CountAll(folders, lookup.todo, lookup.todoCount, m);
    }
    s.countedMessages = s.messages.count;
    s.countedFolders = folders.count;
}

// A share costs a look at every folder; a recount one at every message.
bool CountersMoveFor(int32_t changed) {
    const EMStoreBlock& s = EMStoreState();
    return s.countedMessages == s.messages.count && s.countedFolders == s.folders.count &&
           int64_t(changed) * s.folders.count < s.messages.count;
}

void CountMessage(const EMMessage& m, int32_t sign) {
    EMStoreTable<EMFolder>& folders = EMStoreState().folders;
    bool trash = IsId(m.folderId, "TRASH");
    bool starred = m.isStarred && !trash && !IsId(m.folderId, "SPAM");
    bool todo = m.isTodo && !trash;
    int32_t unread = m.isRead ? 0 : sign;
    for (int32_t i = 0; i < folders.count; i++) {
        EMFolder& f = folders.items[i];
        bool counted = IsId(f.id, "STARRED") ? starred
                       : IsId(f.id, "TODO")  ? todo
                                             : f.id.Equals(m.folderId);
        if (!counted) continue;
        f.totalCount += sign;
        f.unreadCount += unread;
    }
}

} // namespace EMStore
