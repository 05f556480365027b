#include <cstring>

#include "EMContentLine.h"
#include "EMVCard.h"
#include "ZAscii.h"

namespace {

using EMMime::EMNameStartsWith;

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
            i++;
        } else if (v.text[i] == ';' && i > 0) {
            c->company = Text({v.text, i}, false);
            c->department = Text({v.text + i + 1, v.length - i - 1}, cut);
            return;
        }
    }
    c->company = Text(v, cut);
}

void TakeProperty(EMContact* c, ZStringView name, ZStringView value, bool cut) {
    if (EMNameStartsWith(name, "FN"))
        c->name = Text(value, cut);
    else if (EMNameStartsWith(name, "EMAIL"))
        c->email = Text(value, cut);
    else if (EMNameStartsWith(name, "ORG"))
        TakeOrg(c, value, cut);
    else if (EMNameStartsWith(name, "TITLE"))
        c->title = Text(value, cut);
    else if (EMNameStartsWith(name, "TEL"))
        c->phone = Text(value, cut);
    else if (EMNameStartsWith(name, "CATEGORIES"))
        c->groupName = Text(value, cut);
    else if (EMNameStartsWith(name, "NOTE"))
        c->notes = Text(value, cut, kEMMaxLongValueBytes);
}

void StartCard(EMContact* c) {
    EMContact fresh;
    EMContact::MoveAssign(*c, fresh);
    c->groupName.AssignCString(kImportedGroup);
    c->avatarColor.AssignCString(kBadgeColor);
}

} // namespace

int32_t EMMime::ParseContactsVCard(const char* text, EMContact* contacts, int32_t capacity) {
    if (!text || !contacts || capacity <= 0) return 0;
    EMContact card;
    bool open = false;
    int32_t stored = 0;
    EMContentLineReader reader(text);
    const char* line;
    int32_t length;
    while (reader.Next(&line, &length)) {
        if (ZAscii::StartsWithNoCase(line, length, "BEGIN:VCARD")) {
            StartCard(&card);
            open = true;
        } else if (ZAscii::StartsWithNoCase(line, length, "END:VCARD")) {
            if (open && !card.email.IsEmpty() && stored < capacity) {
                if (card.name.IsEmpty()) card.name = card.email;
                EMContact::MoveAssign(contacts[stored++], card);
            }
            open = false;
        } else if (open) {
            ZStringView name, value;
            if (EMSplitContentLine(line, length, &name, &value))
                TakeProperty(&card, name, value, reader.Cut());
        }
    }
    return stored;
}
