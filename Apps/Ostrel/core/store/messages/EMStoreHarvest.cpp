// Contacts harvested from the addresses of sent and received mail.
#include "EMStore.h"
#include "EMStoreActions.h"
#include "EMStoreBlock.h"
#include "EMTextCut.h"
#include "EMTextMatch.h"
#include "ZTime.h"

namespace {

// Robots and bounces are not correspondents.
bool IsMachineAddress(const ZString& address) {
    return EMContainsNoCase(address, "noreply") || EMContainsNoCase(address, "no-reply") ||
           EMContainsNoCase(address, "postmaster@");
}

// An at sign after the first byte and a dot somewhere, within the length
// of a mail path.
bool IsUsable(const ZString& address) {
    return address.Length() <= kEMMaxHarvestAddressBytes && address.FindCharFrom('@', 1) > 0 &&
           address.FindChar('.') >= 0 && !IsMachineAddress(address);
}

// Senders name themselves: a contact keeps the start of a long name only,
// so that mail from many senders cannot grow the settings file without end.
void AddContact(const char* name, const ZString& address, int64_t now) {
    EMContact* c = EMStore::AppendContact();
    if (!c) return; // the address book is full
    EMStore::NewId(c->id, "ct");
    c->email = address;
    if (name && *name)
        EMUtf8Prefix(c->name, ZString::FromCString(name), kEMMaxHarvestNameBytes);
    else
        address.Left(c->name, address.FindChar('@'));
    c->groupName = ZString::FromCString("往来联系人");
    c->avatarColor = ZString::FromCString("#0EA5E9");
    c->interactionCount = 1;
    c->lastInteractionSec = now;
}

} // namespace

namespace EMStore {

void HarvestContact(const char* name, const char* address) {
    if (!address || !*address) return;
    ZString trimmed = ZString::FromCString(address);
    trimmed.Trim();
    if (!IsUsable(trimmed)) return;
    int64_t now = ZTime::NowUnix();
    EMStoreTable<EMContact>& contacts = EMStoreState().contacts;
    for (int32_t i = 0; i < contacts.count; i++) {
        EMContact& c = contacts.items[i];
        if (!EMSameAddress(c.email.CStr(), c.email.Length(), trimmed.CStr(), trimmed.Length()))
            continue;
        c.interactionCount++;
        c.lastInteractionSec = now;
        return;
    }
    AddContact(name, trimmed, now);
}

} // namespace EMStore
