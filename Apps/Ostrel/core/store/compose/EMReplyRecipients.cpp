#include "EMReplyRecipients.h"

#include <cstring>
#include <new>

#include "EMMimeAddress.h"
#include "EMOwnAddress.h"
#include "EMRecordArray.h"
#include "EMStoreBlock.h"
#include "EMTextMatch.h"
#include "ZAlloc.h"

namespace {

bool Listed(const EMReplyMailboxes& list, const ZString& address) {
    for (int32_t i = 0; i < list.count; i++) {
        const ZString& a = list.items[i].address;
        if (EMSameAddress(a.CStr(), a.Length(), address.CStr(), address.Length())) return true;
    }
    return false;
}

// The address reader puts the local part (or the whole address) where a
// mailbox has no name: that is no name to write again.
ZString RealName(const ZString& name, const ZString& address) {
    int32_t at = address.FindChar('@');
    bool standIn = name.Equals(address) || (at == name.Length() && at > 0 &&
                                            memcmp(name.CStr(), address.CStr(), size_t(at)) == 0);
    return standIn ? ZString() : name;
}

// Adds the mailbox unless it is the user's, already in `out` or in `skip`.
bool Add(EMReplyMailboxes& out, const ZString& name, const ZString& address,
         const EMReplyMailboxes* skip) {
    if (address.IsEmpty() || EMIsOwnAddress(address) || Listed(out, address)) return true;
    if (skip && Listed(*skip, address)) return true;
    EMReplyMailbox* slot = out.Append();
    if (!slot) return false;
    slot->name = RealName(name, address);
    slot->address = address;
    return true;
}

// Every mailbox of an address header, by the rule of Add.
bool AddList(EMReplyMailboxes& out, const ZString& list, const EMReplyMailboxes* skip) {
    if (list.IsEmpty()) return true;
    int32_t capacity = 1;
    for (const char* p = list.CStr(); *p; p++)
        capacity += *p == ',' || *p == ';';
    uint64_t bytes = sizeof(ZString) * uint64_t(capacity);
    auto* addresses = static_cast<ZString*>(ZMalloc(bytes));
    auto* names = static_cast<ZString*>(ZMalloc(bytes));
    bool ok = addresses && names;
    if (ok) {
        for (int32_t i = 0; i < capacity; i++) {
            new (&addresses[i]) ZString();
            new (&names[i]) ZString();
        }
        int32_t n = EMMime::ParseAddressList(list.CStr(), addresses, names, capacity);
        for (int32_t i = 0; i < n && ok; i++)
            ok = Add(out, names[i], addresses[i], skip);
        EMDestroyRecords(addresses, capacity);
        EMDestroyRecords(names, capacity);
    }
    ZFree(addresses);
    ZFree(names);
    return ok;
}

} // namespace

bool EMBuildReplyRecipients(const EMMessage& m, bool all, EMReplyRecipients* out) {
    out->to.Clear(false);
    out->cc.Clear(false);
    bool ok;
    if (EMIsOwnAddress(m.fromAddr)) {
        ok = AddList(out->to, m.toList, nullptr);
        if (ok && out->to.count == 0) ok = AddList(out->to, m.ccList, nullptr);
    } else {
        ok = AddList(out->to, m.replyTo, nullptr);
        if (ok && out->to.count == 0) ok = Add(out->to, m.fromName, m.fromAddr, nullptr);
    }
    // With no one to answer, no one is copied either.
    if (ok && all && out->to.count > 0)
        ok = AddList(out->cc, m.toList, &out->to) && AddList(out->cc, m.ccList, &out->to);
    return ok;
}

ZString EMReplyAddressList(const EMReplyMailboxes& mailboxes) {
    ZString out;
    for (int32_t i = 0; i < mailboxes.count; i++) {
        if (i > 0) out.AppendCString(", ");
        const EMReplyMailbox& m = mailboxes.items[i];
        out.Append(EMMime::FormatAddress(m.name.CStr(), m.address.CStr()));
    }
    return out;
}
