#include "EMVCard.h"

#include "EMContentLine.h"
#include "EMMimeHeader.h"

namespace {

// A text value that cannot break its line and whose backslashes are not
// taken for escapes by the reader.
ZString Text(const ZString& value) {
    return EMMime::EMEscapeBackslashes(EMMime::SanitizeHeaderValue(value));
}

// ORG separates company and department with ';': one inside the company
// is escaped, or the reader would move the rest into the department.
ZString Company(const ZString& value) {
    ZString text = Text(value);
    if (text.FindChar(';') >= 0) text.Replace(";", "\\;");
    return text;
}

void Line(ZString& out, const char* head, const ZString& value) {
    out.AppendCString(head);
    out.Append(value);
    out.AppendData("\r\n", 2);
}

void LineIfSet(ZString& out, const char* head, const ZString& value) {
    ZString text = Text(value);
    if (!text.IsEmpty()) Line(out, head, text);
}

void ExportOne(ZString& out, const EMContact& c) {
    out.AppendCString("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    Line(out, "FN:", Text(c.name));
    Line(out, "EMAIL;TYPE=INTERNET:", Text(c.email));
    ZString org = Company(c.company);
    if (!org.IsEmpty()) {
        ZString department = Text(c.department);
        if (!department.IsEmpty()) {
            org.AppendChar(';');
            org.Append(department);
        }
        Line(out, "ORG:", org);
    }
    LineIfSet(out, "TITLE:", c.title);
    LineIfSet(out, "TEL;TYPE=CELL:", c.phone);
    LineIfSet(out, "CATEGORIES:", c.groupName);
    LineIfSet(out, "NOTE:", c.notes);
    out.AppendCString("END:VCARD\r\n");
}

} // namespace

void EMMime::ExportContactsVCard(ZString& out, const EMContact* contacts, int32_t count) {
    out.Clear();
    if (!contacts || count <= 0) return;
    out.Reserve(256);
    for (int32_t i = 0; i < count; i++)
        ExportOne(out, contacts[i]);
}
