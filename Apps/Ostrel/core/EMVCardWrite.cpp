/*
 * Turns an array of contacts into card text, one block after another in array order. Name and
 * address lines are written even when empty, the other fields only when set, and contact values
 * are sanitized on the way out.
 */
#include "EMMimeHeader.h"
#include "EMVCard.h"

namespace {

void Line(ZString& out, const char* name, const ZString& value) {
    out.AppendCString(name);
    out.Append(EMMime::SanitizeHeaderValue(value));
    out.AppendCString("\r\n");
}

void OptionalLine(ZString& out, const char* name, const ZString& value) {
    if (!value.IsEmpty()) Line(out, name, value);
}

void WriteCard(ZString& out, const EMContact& c) {
    out.AppendCString("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    Line(out, "FN:", c.name);
    Line(out, "EMAIL;TYPE=INTERNET:", c.email);
    if (!c.company.IsEmpty()) {
        out.AppendCString("ORG:");
        out.Append(EMMime::SanitizeHeaderValue(c.company));
        // Each part is sanitized by itself and joined with ';', as in "ORG:Works;Sales", which the
        // reader splits again at the first ';'.
        if (!c.department.IsEmpty()) {
            out.AppendChar(';');
            out.Append(EMMime::SanitizeHeaderValue(c.department));
        }
        out.AppendCString("\r\n");
    }
    OptionalLine(out, "TITLE:", c.title);
    OptionalLine(out, "TEL;TYPE=CELL:", c.phone);
    OptionalLine(out, "CATEGORIES:", c.groupName);
    OptionalLine(out, "NOTE:", c.notes);
    out.AppendCString("END:VCARD\r\n");
}

} // namespace

namespace EMMime {

void ExportContactsVCard(ZString& out, const EMContact* contacts, int32_t count) {
    out.Clear();
    // Tested after the Clear, so a null array or zero count still empties out.
    if (contacts == nullptr || count <= 0) return;
    for (int32_t i = 0; i < count; ++i)
        WriteCard(out, contacts[i]);
}

} // namespace EMMime
