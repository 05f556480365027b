// The address book as vCard 3.0 text: export of contact records and import
// of cards written by this program or another.
//
// Only the fields the address book shows are carried (FN, EMAIL, ORG,
// TITLE, TEL, CATEGORIES, NOTE). Written values lose their control
// characters, so none can start a new line, and are otherwise unescaped and
// unfolded; the reader neither unescapes nor unfolds.
#pragma once

#include <cstdint>

#include "EMContact.h"
#include "ZString.h"

namespace EMMime {

// out receives one VCARD block per contact, CR LF lines; empty for a null
// array or a count of 0 or less.
void ExportContactsVCard(ZString& out, const EMContact* contacts, int32_t count);

// Reads the cards of the text into contacts[0..capacity) and returns how
// many were stored. Cards without an EMAIL are skipped; a card without FN
// is named by its address; imported contacts are in the group "导入联系人".
int32_t ParseContactsVCard(const char* text, EMContact* contacts, int32_t capacity);

} // namespace EMMime
