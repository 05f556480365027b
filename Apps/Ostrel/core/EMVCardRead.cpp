/*
 * Reads contacts from card text in a single pass, with one working card and an open flag as its
 * state. BEGIN resets the card and opens it, property lines fill it while it is open, and END
 * stores it if it has an address and there is room. Lines outside a card are ignored.
 */
#include "EMVCard.h"

namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
bool IsSpace(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// The card markers are compared in any case, property names exactly. A prefix is enough, so
// "TEL;TYPE=CELL" matches "TEL".
bool StartsWith(const char* text, int32_t length, const char* prefix, bool ignoreCase) {
    int32_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= length) return false;
        char c = ignoreCase ? Lower(text[i]) : text[i];
        if (c != (ignoreCase ? Lower(prefix[i]) : prefix[i])) return false;
    }
    return true;
}

void ReadOrg(const ZString& value, EMContact& c) {
    int32_t semicolon = value.FindChar(';');
    // "Works;Sales" has its ';' at 5 and gives company "Works" and department "Sales". Without a
    // ';', or with one in front, the whole value is the company; later semicolons stay in the
    // department.
    if (semicolon > 0) {
        value.Left(c.company, semicolon);
        value.Mid(c.department, semicolon + 1);
    } else {
        c.company = value;
    }
}

void ReadProperty(const char* line, int32_t length, EMContact& c) {
    int32_t colon = 0;
    while (colon < length && line[colon] != ':')
        ++colon;
    // A line needs a name before its ':'; others change nothing.
    if (colon >= length || colon == 0) return;
    const char* v = line + colon + 1;
    const char* end = line + length;
    while (v < end && IsSpace(*v))
        ++v;
    while (end > v && IsSpace(end[-1]))
        --end;
    ZString value = ZString::FromData(v, static_cast<int32_t>(end - v));
    if (StartsWith(line, colon, "FN", false))
        c.name = value;
    else if (StartsWith(line, colon, "EMAIL", false))
        c.email = value;
    else if (StartsWith(line, colon, "ORG", false))
        ReadOrg(value, c);
    else if (StartsWith(line, colon, "TITLE", false))
        c.title = value;
    else if (StartsWith(line, colon, "TEL", false))
        c.phone = value;
    else if (StartsWith(line, colon, "CATEGORIES", false))
        c.groupName = value;
    else if (StartsWith(line, colon, "NOTE", false))
        c.notes = value;
}

void StartCard(EMContact& c) {
    EMContact fresh;
    // The working card is reused, so without this reset a field missing from one card would keep
    // the previous card's value.
    EMContact::MoveAssign(c, fresh);
    // Only a starting value: a CATEGORIES line in the card replaces it.
    c.groupName = ZString::FromCString("导入联系人");
    c.avatarColor = ZString::FromCString("#2563EB");
}

} // namespace

namespace EMMime {

int32_t ParseContactsVCard(const char* text, EMContact* contacts, int32_t capacity) {
    if (text == nullptr || contacts == nullptr || capacity <= 0) return 0;
    int32_t length = ZString::StrLen(text);
    int32_t stored = 0;
    bool open = false;
    EMContact card;
    int32_t i = 0;
    while (i < length) {
        while (i < length && (text[i] == '\r' || text[i] == '\n'))
            ++i;
        const char* line = text + i;
        while (i < length && text[i] != '\r' && text[i] != '\n')
            ++i;
        int32_t lineLength = static_cast<int32_t>(text + i - line);
        if (lineLength == 0) continue;
        if (StartsWith(line, lineLength, "BEGIN:VCARD", true)) {
            // A BEGIN inside an open card drops the unfinished one.
            StartCard(card);
            open = true;
        } else if (StartsWith(line, lineLength, "END:VCARD", true)) {
            // Once the array is full, further cards are still read but not stored, so the result
            // never exceeds capacity.
            if (open && !card.email.IsEmpty() && stored < capacity) {
                if (card.name.IsEmpty()) card.name = card.email;
                EMContact::Assign(contacts[stored++], card);
            }
            // Closing here keeps a second END from storing the same card again.
            open = false;
        } else if (open) {
            ReadProperty(line, lineLength, card);
        }
    }
    return stored;
}

} // namespace EMMime
