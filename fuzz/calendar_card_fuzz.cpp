// The iCalendar and vCard readers on arbitrary text, and what they read
// written back out: nothing the writers produce may carry a line break
// inside a value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "EMICalendar.h"
#include "EMVCard.h"

namespace {

// Every CR must start a CR LF line end, and every LF must end one.
void CheckLines(const ZString& text) {
    const char* p = text.CStr();
    int32_t n = text.Length();
    for (int32_t i = 0; i < n; ++i) {
        if (p[i] == '\r' && (i + 1 >= n || p[i + 1] != '\n')) __builtin_trap();
        if (p[i] == '\n' && (i == 0 || p[i - 1] != '\r')) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);

    EMEvent event;
    if (EMMime::ParseICalendarEvent(text.c_str(), &event)) {
        ZString ics;
        EMMime::BuildICalendar(ics, event, event.status.CStr());
        CheckLines(ics);
        // A UID or title of control bytes alone is written empty, so the
        // text need not read back as an event; it must still read safely.
        EMEvent again;
        EMMime::ParseICalendarEvent(ics.CStr(), &again);
    }
    EMMime::ParseICalendarDate(text.c_str());

    EMContact contacts[4];
    int32_t count = EMMime::ParseContactsVCard(text.c_str(), contacts, 4);
    if (count < 0 || count > 4) __builtin_trap();
    ZString vcf;
    EMMime::ExportContactsVCard(vcf, contacts, count);
    CheckLines(vcf);
    EMContact back[4];
    // Only cards whose address was nothing but control bytes may be lost.
    if (EMMime::ParseContactsVCard(vcf.CStr(), back, 4) > count) __builtin_trap();
    return 0;
}
