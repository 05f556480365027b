/*
 * Turns vCard text into contacts, one logical line at a time. ParseContactsVCard keeps a single
 * working card: BEGIN resets it, the lines between fill it through TakeProperty, and END moves it
 * into the array if it has an e-mail address and there is room. TakeProperty reads the head first,
 * because the encoding and charset found there decide how the value is decoded before it is
 * limited and stored.
 */
#include <cstring>

#include "EMContentLine.h"
#include "EMVCard.h"
#include "EMVCardProperty.h"
#include "ZAscii.h"

namespace {

constexpr const char kImportedGroup[] = "导入联系人";
constexpr const char kBadgeColor[] = "#2563EB";

using EMMime::kEMMaxLongValueBytes;
using EMMime::kEMMaxShortValueBytes;

ZString Text(ZStringView v, bool cut, int32_t limit = kEMMaxShortValueBytes) {
    return EMMime::EMValueText(v, limit, cut);
}

// ORG is "company;department": split at the first ';' that is not escaped;
// the department keeps any further parts with their ';'.
void TakeOrg(EMContact* c, ZStringView v, bool cut) {
    for (int32_t i = 0; i < v.length; i++) {
        if (v.text[i] == '\\') {
            // Skips the escaped character, so "A\;B;C" splits at the second ';' into "A\;B" and
            // "C".
            i++;
        } else if (v.text[i] == ';' && i > 0) {
            // A cut falls at the end of the value, so the department is told of it and the company
            // is not.
            c->company = Text({v.text, i}, false);
            c->department = Text({v.text + i + 1, v.length - i - 1}, cut);
            return;
        }
    }
    c->company = Text(v, cut);
}

// A tel: URI (VALUE=uri, as vCard 4.0 writes numbers) gives its number.
ZStringView Number(const EMMime::EMVCardHead& head, ZStringView v) {
    if (!head.uri || !ZAscii::StartsWithNoCase(v.text, v.length, "tel:")) return v;
    return {v.text + 4, v.length - 4};
}

using Member = ZString EMContact::*;

// The field a property fills; names match whole and ignoring ASCII case,
// as vCard asks. Null for a property the address book does not carry.
Member MemberOf(ZStringView name) {
    static constexpr struct {
        const char* name;
        Member member;
    } kFields[] = {{"FN", &EMContact::name},     {"EMAIL", &EMContact::email},
                   {"ORG", &EMContact::company}, {"TITLE", &EMContact::title},
                   {"TEL", &EMContact::phone},   {"CATEGORIES", &EMContact::groupName},
                   {"NOTE", &EMContact::notes}};
    for (const auto& f : kFields)
        if (ZAscii::EqualNoCase(name.text, name.length, f.name, int32_t(strlen(f.name))))
            return f.member;
    return nullptr;
}

void TakeProperty(EMContact* c, ZStringView head, ZStringView value, bool cut, bool unicodeMarked) {
    EMMime::EMVCardHead property = EMMime::EMReadVCardHead(head);
    Member member = MemberOf(property.name);
    if (!member) return;
    // Declared out here because value may point into its buffer until the field has been stored.
    ZString decoded;
    if (EMMime::EMDecodeVCardValue(property, value, cut, unicodeMarked, &decoded))
        value = {decoded.CStr(), decoded.Length()};
    if (member == &EMContact::company) return TakeOrg(c, value, cut);
    if (member == &EMContact::phone) value = Number(property, value);
    // A repeated property overwrites the earlier one, so the last EMAIL line wins; CATEGORIES
    // likewise replaces the group from StartCard.
    c->*member = Text(value, cut,
                      member == &EMContact::notes ? kEMMaxLongValueBytes : kEMMaxShortValueBytes);
}

void StartCard(EMContact* c) {
    EMContact fresh;
    EMContact::MoveAssign(*c, fresh);
    c->groupName.AssignCString(kImportedGroup);
    c->avatarColor.AssignCString(kBadgeColor);
}

} // namespace

int32_t EMMime::ParseContactsVCard(const char* text, EMContact* contacts, int32_t capacity,
                                   const char** rest, int32_t* dropped, bool unicodeMarked) {
    if (rest) *rest = nullptr;
    if (dropped) *dropped = 0;
    if (!text || !contacts || capacity <= 0) return 0;
    int32_t lost = 0;
    EMContact card;
    bool open = false;
    int32_t stored = 0;
    EMContentLineReader reader(text, EMVCardHeadIsQuotedPrintable);
    const char* line;
    int32_t length;
    while (reader.Next(&line, &length)) {
        if (ZAscii::StartsWithNoCase(line, length, "BEGIN:VCARD")) {
            lost += open; // left open by this BEGIN
            open = false;
            // Stops before StartCard, so the card at *rest is left whole for the next call and is
            // not counted as dropped. With capacity 2 and three good cards this gives 2 stored and
            // 0 dropped; without rest the third is read and counted as 1 dropped.
            if (rest && stored == capacity) {
                *rest = reader.LineStart();
                break;
            }
            StartCard(&card);
            open = true;
        } else if (ZAscii::StartsWithNoCase(line, length, "END:VCARD")) {
            if (open && !card.email.IsEmpty() && stored < capacity) {
                if (card.name.IsEmpty()) card.name = card.email;
                EMContact::MoveAssign(contacts[stored++], card);
            } else {
                lost += open;
            }
            open = false;
        } else if (open) {
            ZStringView head, value;
            if (EMSplitQuotedContentLine(line, length, &head, &value))
                TakeProperty(&card, head, value, reader.Cut(), unicodeMarked);
        }
    }
    // A card still open when the text ends counts as lost; after the stop at capacity open is
    // false and adds nothing.
    if (dropped) *dropped = lost + open;
    return stored;
}
