// The address book as vCard 3.0 text: export of contacts and import of
// cards written by this program or by others.
#pragma once

#include <cstdint>

#include "EMContact.h"
#include "ZString.h"

namespace EMMime {

// One CR LF card per contact, in array order: BEGIN, VERSION:3.0, FN and
// EMAIL;TYPE=INTERNET always, ORG (company[;department]) when there is a
// company, TITLE, TEL;TYPE=CELL, CATEGORIES and NOTE when set, END. Values
// lose their control characters and their backslashes are doubled; lines
// are not folded. Empty for a null array or a count of 0 or less.
void ExportContactsVCard(ZString& out, const EMContact* contacts, int32_t count);

// Reads every BEGIN:VCARD ... END:VCARD block (any case; folded lines
// joined, text escapes undone) and stores each card that has an e-mail
// address, up to capacity, in the group "导入联系人" with the colour
// "#2563EB" and with the address as the name when FN is missing. A card
// left open by a new BEGIN is dropped. A NOTE keeps at most
// kEMMaxLongValueBytes, every other field kEMMaxShortValueBytes
// (EMContentLine.h), a longer one cut and marked "…". Returns the number
// stored.
//
// Cards as phones and address books write them are read too: a property's
// group ("item1.EMAIL") is dropped and its name matched ignoring ASCII
// case; a parameter value in double quotes may hold ':'; a quoted-printable
// value (ENCODING=QUOTED-PRINTABLE, or the bare word of vCard 2.1)
// continues over its soft breaks, whatever the next line starts with
// ("END:VCARD" aside), and is decoded, as is a base64 one (ENCODING=B or
// BASE64), a NOTE so written keeping as many decoded bytes as a plain one;
// the bytes are read in their CHARSET (UTF-8 when none is named or it is
// unknown) before ORG is split and escapes are undone; a tel: URI
// (VALUE=uri) gives its number. A plain value's CHARSET names the bytes of
// an 8-bit text and is read so; with `unicodeMarked` (the text came from a
// file whose byte-order mark says it is Unicode, EMMime::DecodeTextFile) a
// plain value is the characters written, whatever CHARSET it names, while
// quoted-printable and base64 ones still carry bytes.
//
// With `rest`, reading stops at the first card that begins once capacity
// contacts are stored: *rest is where its line starts, or null when the
// text was read to its end, so a long text can be read a batch at a time.
// *dropped (when given) counts the cards begun in what was read and not
// stored: without an e-mail address, never ended, or past capacity.
int32_t ParseContactsVCard(const char* text, EMContact* contacts, int32_t capacity,
                           const char** rest = nullptr, int32_t* dropped = nullptr,
                           bool unicodeMarked = false);

} // namespace EMMime
