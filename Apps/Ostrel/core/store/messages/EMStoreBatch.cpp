// The batch actions of the message list. Each id is found through a map
// built in one pass over the table, so a batch of k ids costs O(table + k),
// and permanent deletion compacts the table once.
#include "EMStoreActions.h"

#include "EMMailFolder.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMTextSet.h"
#include "ZAlloc.h"

#include <cstring>

namespace {

using Action = void (*)(EMMessage& m, const char* argument);

void MarkRead(EMMessage& m, const char*) {
    m.isRead = true;
}
void MarkUnread(EMMessage& m, const char*) {
    m.isRead = false;
}
void Star(EMMessage& m, const char*) {
    m.isStarred = true;
}
void Unstar(EMMessage& m, const char*) {
    m.isStarred = false;
}
void Pin(EMMessage& m, const char*) {
    m.isPinned = true;
}
void Unpin(EMMessage& m, const char*) {
    m.isPinned = false;
}
void MoveFolder(EMMessage& m, const char* folder) {
    m.folderId = ZString::FromCString(folder);
}
void AddTag(EMMessage& m, const char* tag) {
    EMStore::TagListAdd(m.tags, m.tags.CStr(), tag);
}
void RemoveTag(EMMessage& m, const char* tag) {
    if (tag && *tag) EMStore::TagListRemove(m.tags, m.tags.CStr(), tag);
}
void Trash(EMMessage& m, const char*) {
    m.folderId = ZString::FromCString("TRASH");
}
void MarkSpam(EMMessage& m, const char*) {
    m.folderId = ZString::FromCString("SPAM");
    m.spamScore = 95;
}
void MarkNotSpam(EMMessage& m, const char*) {
    m.folderId = ZString::FromCString("INBOX");
    m.spamScore = 0;
}
void Unknown(EMMessage&, const char*) {}

Action ActionNamed(const char* name) {
    static const struct {
        const char* name;
        Action action;
    } kActions[] = {{"MARK_READ", MarkRead},
                    {"MARK_UNREAD", MarkUnread},
                    {"STAR", Star},
                    {"UNSTAR", Unstar},
                    {"PIN", Pin},
                    {"UNPIN", Unpin},
                    {"MOVE_FOLDER", MoveFolder},
                    {"ADD_TAG", AddTag},
                    {"REMOVE_TAG", RemoveTag},
                    {"DELETE_TRASH", Trash},
                    {"MARK_SPAM", MarkSpam},
                    {"MARK_NOT_SPAM", MarkNotSpam}};
    for (const auto& a : kActions)
        if (strcmp(a.name, name) == 0) return a.action;
    return Unknown;
}

// Targets come from the page: a move must name a real folder (the starred
// and todo views hold no messages of their own), a tag a stored tag.
bool CheckTarget(const char* action, const char* argument, ZString* error) {
    const EMStoreBlock& s = EMStoreState();
    const char* problem = nullptr;
    if (strcmp(action, "MOVE_FOLDER") == 0) {
        if (!EMIsMailFolder(argument, argument ? int32_t(strlen(argument)) : 0))
            problem = "Target folder not found";
    } else if (strcmp(action, "ADD_TAG") == 0) {
        if (EMStoreFindId(s.tags, argument) < 0) problem = "Tag not found";
    }
    if (problem && error) *error = ZString::FromCString(problem);
    return !problem;
}

// The table indexes of each id of the batch, in table order.
struct IdLists {
    EMTextSet ids;
    int32_t* first = nullptr; // id number -> first message with the id, -1 for none
    int32_t* next = nullptr;  // message -> next message with the same id
    ~IdLists() {
        ZFree(first);
        ZFree(next);
    }

    bool Build(const char* const* batch, int32_t count) {
        const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
        first = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(count) + 1)));
        next = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(messages.count) + 1)));
        if (!first || !next || !ids.Init(count, false)) return false;
        for (int32_t j = 0; j < count; j++) {
            int32_t n = batch[j] && *batch[j] ? ids.Add(batch[j], int32_t(strlen(batch[j]))) : -1;
            if (n >= 0) first[n] = -1;
        }
        for (int32_t i = messages.count - 1; i >= 0; i--) {
            const ZString& id = messages.items[i].id;
            int32_t n = id.IsEmpty() ? -1 : ids.Find(id.CStr(), id.Length());
            next[i] = n < 0 ? -1 : first[n];
            if (n >= 0) first[n] = i;
        }
        return true;
    }

    // Only the first message of each id, for the actions that change it in
    // place: the walk stops once every id is found.
    bool BuildFirst(const char* const* batch, int32_t count) {
        const EMStoreTable<EMMessage>& messages = EMStoreState().messages;
        first = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(count) + 1)));
        if (!first || !ids.Init(count, false)) return false;
        for (int32_t j = 0; j < count; j++) {
            int32_t n = batch[j] && *batch[j] ? ids.Add(batch[j], int32_t(strlen(batch[j]))) : -1;
            if (n >= 0) first[n] = -1;
        }
        int32_t missing = ids.Count();
        for (int32_t i = 0; i < messages.count && missing > 0; i++) {
            const ZString& id = messages.items[i].id;
            int32_t n = id.IsEmpty() ? -1 : ids.Find(id.CStr(), id.Length());
            if (n >= 0 && first[n] < 0) {
                first[n] = i;
                missing--;
            }
        }
        return true;
    }

    // The first message still carrying the id, or null when there is none.
    int32_t* Head(const char* id) {
        int32_t n = id && *id ? ids.Find(id, int32_t(strlen(id))) : -1;
        return n < 0 || first[n] < 0 ? nullptr : &first[n];
    }
};

// Each id removes the next message that carries it; the table is
// compacted once at the end.
int32_t DeletePermanently(IdLists& lists, const char* const* batch, int32_t count) {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    bool* marked = static_cast<bool*>(ZCalloc(uint64_t(messages.count) + 1, sizeof(bool)));
    if (!marked) return 0;
    int32_t affected = 0;
    for (int32_t j = 0; j < count; j++) {
        int32_t* head = lists.Head(batch[j]);
        if (!head) continue;
        marked[*head] = true;
        EMStore::RemoveMessageFile(messages.items[*head]);
        *head = lists.next[*head];
        affected++;
    }
    messages.RemoveMarked(marked);
    ZFree(marked);
    return affected;
}

int32_t ApplyToEach(IdLists& lists, const char* const* batch, int32_t count, Action action,
                    const char* argument, bool moveCounters) {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t affected = 0;
    for (int32_t j = 0; j < count; j++) {
        const int32_t* head = lists.Head(batch[j]);
        if (!head) continue;
        EMMessage& m = messages.items[*head];
        if (moveCounters) EMStore::CountMessage(m, -1);
        action(m, argument);
        if (moveCounters) EMStore::CountMessage(m, 1);
        affected++;
    }
    return affected;
}

} // namespace

namespace EMStore {

bool BatchUpdateMessages(const char* const* ids, int32_t count, const char* action,
                         const char* argument, int32_t* affected, ZString* error) {
    if (affected) *affected = 0;
    if (error) error->Reset();
    if (!ids || count < 1 || !action || !*action) {
        if (error) *error = ZString::FromCString("No messages or no action");
        return false;
    }
    if (!CheckTarget(action, argument, error)) return false;
    bool remove = strcmp(action, "DELETE_PERMANENT") == 0;
    IdLists lists;
    if (!(remove ? lists.Build(ids, count) : lists.BuildFirst(ids, count))) {
        if (error) *error = ZString::FromCString("Out of memory");
        return false;
    }
    bool moveCounters = !remove && CountersMoveFor(count);
    int32_t done =
        remove ? DeletePermanently(lists, ids, count)
               : ApplyToEach(lists, ids, count, ActionNamed(action), argument, moveCounters);
    if (affected) *affected = done;
    if (!moveCounters) RecountFolders();
    Save();
    return done > 0;
}

} // namespace EMStore
