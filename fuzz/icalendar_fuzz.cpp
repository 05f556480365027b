// Reads arbitrary bytes as an invitation. What we wrote and read once more
// (values now trimmed and free of control bytes) must read back and write
// the same text again. One round alone is not enough: a UID of DEL and
// spaces reads as set, but is written as blanks that read as empty.
// The same bytes also stand as the lines of a VTIMEZONE part that the
// event's start is read by, and as a TZif file and a POSIX TZ rule, whose
// offsets must stay within a day.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "EMICalendar.h"
#include "ZAlloc.h"
#include "ZTimeZone.h"

namespace {

bool Round(const char* text, ZString& out) {
    EMEvent event;
    if (!EMMime::ParseICalendarEvent(text, &event)) return false;
    EMMime::BuildICalendar(out, event, "REQUEST");
    return true;
}

void RoundTrips(const char* text) {
    ZString first, second, third;
    if (Round(text, first) && Round(first.CStr(), second)) {
        if (!Round(second.CStr(), third) || !second.Equals(third)) abort();
    }
}

void CheckZone(const ZTimeZone& zone) {
    for (int64_t t : {int64_t(-1) << 40, int64_t(-2208988800), int64_t(0), int64_t(1799571600),
                      int64_t(4102444800), int64_t(253402300799), int64_t(1) << 40}) {
        int32_t offset = zone.OffsetAt(t);
        if (offset > ZTimeZone::kMaxOffset || offset < -ZTimeZone::kMaxOffset) abort();
        int64_t utc = zone.UtcFromLocal(t);
        if (utc - t > ZTimeZone::kMaxOffset || t - utc > ZTimeZone::kMaxOffset) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kHead[] =
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:DAYLIGHT\r\n";
    static const char kTail[] = "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:f\r\n"
                                "DTSTART;TZID=Z:20270328T023000\r\n"
                                "DTEND;TZID=Z:99991231T235959\r\nEND:VEVENT\r\n";
    char* text = static_cast<char*>(ZMalloc(size + 1));
    memcpy(text, data, size);
    text[size] = '\0';
    RoundTrips(text);
    EMMime::ParseICalendarDate(text);
    EMMime::ICalendarMethod(text);

    size_t head = sizeof kHead - 1, tail = sizeof kTail - 1;
    char* zoned = static_cast<char*>(ZMalloc(head + size + tail + 1));
    memcpy(zoned, kHead, head);
    memcpy(zoned + head, text, size);
    memcpy(zoned + head + size, kTail, tail + 1);
    RoundTrips(zoned);
    ZFree(zoned);

    ZTimeZone zone;
    if (zone.ReadTzif(data, int64_t(size))) CheckZone(zone);
    if (size < (1u << 16) && zone.ReadRule(text, int32_t(size))) CheckZone(zone);
    ZFree(text);
    return 0;
}
