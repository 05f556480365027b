// Tag lists: tag ids joined by "|", compared as whole entries.
#include "EMStoreQuery.h"

#include "EMMessage.h"

#include <cstring>

namespace {

// Calls visit(entry, length) for each "|"-separated entry, empty ones too.
template <class Visit>
void ForEachEntry(const char* tags, Visit visit) {
    const char* p = tags;
    for (;;) {
        const char* end = strchr(p, kEMTagSeparator);
        int32_t length = end ? int32_t(end - p) : int32_t(strlen(p));
        visit(p, length);
        if (!end) return;
        p = end + 1;
    }
}

bool IsEntry(const char* entry, int32_t length, const char* tag, int32_t tagLength) {
    return length == tagLength && memcmp(entry, tag, size_t(length)) == 0;
}

} // namespace

namespace EMStore {

bool TagListContains(const char* tags, const char* tag) {
    if (!tags || !*tags || !tag || !*tag) return false;
    // "|" + tags + "|" holds "|" + tag + "|": an occurrence with a separator
    // or an end of the list on both sides.
    size_t tagLength = strlen(tag);
    for (const char* at = strstr(tags, tag); at; at = strstr(at + 1, tag)) {
        bool startsEntry = at == tags || at[-1] == kEMTagSeparator;
        char after = at[tagLength];
        if (startsEntry && (after == 0 || after == kEMTagSeparator)) return true;
    }
    return false;
}

void TagListAdd(ZString& out, const char* tags, const char* tag) {
    ZString list = ZString::FromCString(tags);
    if (tag && *tag && !TagListContains(tags, tag)) {
        if (!list.IsEmpty()) list.AppendChar(kEMTagSeparator);
        list.AppendCString(tag);
    }
    out = list;
}

void TagListRemove(ZString& out, const char* tags, const char* tag) {
    ZString list;
    int32_t tagLength = tag ? int32_t(strlen(tag)) : 0;
    ForEachEntry(tags ? tags : "", [&](const char* entry, int32_t length) {
        if (length == 0 || IsEntry(entry, length, tag, tagLength)) return;
        if (!list.IsEmpty()) list.AppendChar(kEMTagSeparator);
        list.AppendData(entry, length);
    });
    out = list;
}

} // namespace EMStore
