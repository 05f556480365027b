// Saving and deleting address-book contacts.
#include "EMRecordSave.h"
#include "EMStoreBlock.h"
#include "EMStoreOrganiser.h"

namespace {

// Fills only fields that are still empty, so a colour or group the caller has chosen stays.
void ContactDefaults(EMContact& c) {
    if (c.avatarColor.IsEmpty()) c.avatarColor.AssignCString("#2563EB");
    if (c.groupName.IsEmpty()) c.groupName.AssignCString("研发团队");
}

// The contact rules handed to the shared save code: id prefix, required field, refusal texts and
// defaults. Harvested contacts take their ids with the same "ct" prefix.
const EMSaveKind<EMContact> kContact = {"ct",
                                        &EMContact::email,
                                        "Contact address missing",
                                        "Contact not found",
                                        "Too many contacts",
                                        ContactDefaults};

} // namespace

namespace EMStore {

// A contact with an empty id is added, one with a stored id replaces that record.
bool SaveContact(const EMContact& contact, ZString* outId, ZString* error) {
    return EMSaveRecord(EMStoreState().contacts, kContact, contact, outId, error);
}

bool DeleteContact(const char* id) {
    return EMDeleteRecord(EMStoreState().contacts, id);
}

} // namespace EMStore
