/*
 * Rules out the two view ids, then looks for the id among the stored folders.
 */
#include "EMMailFolder.h"

#include "EMStoreBlock.h"

#include <cstring>

bool EMIsMailFolder(const char* id, int32_t length) {
    if (!id || length <= 0) return false;
    auto is = [&](const char* view) {
        // The length test comes first so memcmp stays inside both texts.
        return size_t(length) == strlen(view) && memcmp(id, view, size_t(length)) == 0;
    };
    if (is("STARRED") || is("TODO")) return false;
    return EMStoreFindId(EMStoreState().folders, id, length) >= 0;
}
