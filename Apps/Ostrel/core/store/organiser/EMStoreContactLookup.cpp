// A sender's contact flags: the first contact with the same address.
#include "EMStoreBlock.h"
#include "EMStoreQuery.h"
#include "EMTextMatch.h"

#include <cstring>

namespace EMStore {

// Returns whether a contact was found, not whether a flag is set: a contact with no flags still
// gives true. Each output pointer may be null when the caller does not need that flag.
bool LookupContactFlags(const char* address, bool* isVip, bool* isWhitelisted,
                        bool* isBlacklisted) {
    // Cleared before the address is checked, so the outputs are defined on every path that returns
    // false.
    if (isVip) *isVip = false;
    if (isWhitelisted) *isWhitelisted = false;
    if (isBlacklisted) *isBlacklisted = false;
    if (!address || !*address) return false;
    int32_t length = int32_t(strlen(address));
    const EMStoreTable<EMContact>& contacts = EMStoreState().contacts;
    for (int32_t i = 0; i < contacts.count; i++) {
        const EMContact& c = contacts.items[i];
        if (!EMSameAddress(address, length, c.email.CStr(), c.email.Length())) continue;
        if (isVip) *isVip = c.isVip;
        if (isWhitelisted) *isWhitelisted = c.isWhitelisted;
        if (isBlacklisted) *isBlacklisted = c.isBlacklisted;
        // Stops at the first match in table order; the flags of a later contact with the same
        // address are not looked at.
        return true;
    }
    return false;
}

} // namespace EMStore
