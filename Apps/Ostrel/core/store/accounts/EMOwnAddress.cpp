/*
 * Scans the stored accounts and stops at the first matching address; with no accounts nothing is
 * the user's own.
 */
#include "EMOwnAddress.h"

#include "EMStoreBlock.h"
#include "EMTextMatch.h"

bool EMIsOwnAddress(const ZString& address) {
    const EMStoreTable<EMAccount>& accounts = EMStoreState().accounts;
    for (int32_t i = 0; i < accounts.count; i++) {
        const ZString& own = accounts.items[i].email;
        if (EMSameAddress(own.CStr(), own.Length(), address.CStr(), address.Length())) return true;
    }
    return false;
}
