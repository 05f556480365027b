// The pieces of the demo workspace, each appended in its fixed order, and
// the demo people they share.
#pragma once

#include <cstdint>

#include "EMStoreBlock.h"
#include "ZString.h"

// A demo person: name, address and the lines of their contact card.
struct EMDemoPerson {
    const char* name;
    const char* email;
    const char* company;
    const char* department;
    const char* title;
    const char* phone;
    const char* notes;
};

// "ct-1" .. "ct-8" in order.
inline constexpr int32_t kEMDemoContactCount = 8;
extern const EMDemoPerson kEMDemoPeople[kEMDemoContactCount];
// The "acc-work" and "acc-vip" owners.
extern const EMDemoPerson kEMDemoWorkOwner;
extern const EMDemoPerson kEMDemoVipOwner;
extern const char kEMDemoPop3Address[];
extern const char kEMDemoInvestorDomain[];
extern const char kEMDemoPhishingDomain[];

// The record with this id (reset to a default record) or a new one at the
// end; null when the table cannot take it.
template <class Record>
Record* EMDemoSlot(EMStoreTable<Record>& table, const char* id) {
    int32_t at = EMStoreFindId(table, id);
    Record* slot = nullptr;
    if (at >= 0) {
        slot = &table.items[at];
        Record::Assign(*slot, Record());
    } else {
        slot = table.Append();
    }
    if (slot) slot->id = ZString::FromCString(id);
    return slot;
}

inline ZString EMDemoText(const char* text) {
    return ZString::FromCString(text);
}

void EMDemoAccounts(int64_t base);
void EMDemoFolders();
void EMDemoTags();
void EMDemoContacts(int64_t base);
void EMDemoSignatures();
void EMDemoTemplates();
void EMDemoEvents(int64_t base);
void EMDemoRules();
void EMDemoMessages(int64_t base);
// The SASL self-check of the "acc-work" address, kept as a protocol trace
// (an earlier one replaced).
void EMDemoTrace(int64_t base);
