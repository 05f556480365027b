// Reads arbitrary bytes as an invitation. What we wrote and read once more
// (values now trimmed and free of control bytes) must read back and write
// the same text again. One round alone is not enough: a UID of DEL and
// spaces reads as set, but is written as blanks that read as empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "EMICalendar.h"
#include "ZAlloc.h"

namespace {

bool Round(const char* text, ZString& out) {
    EMEvent event;
    if (!EMMime::ParseICalendarEvent(text, &event)) return false;
    EMMime::BuildICalendar(out, event, "REQUEST");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(ZMalloc(size + 1));
    memcpy(text, data, size);
    text[size] = '\0';
    ZString first, second, third;
    if (Round(text, first) && Round(first.CStr(), second)) {
        if (!Round(second.CStr(), third) || !second.Equals(third)) abort();
    }
    EMMime::ParseICalendarDate(text);
    EMMime::ICalendarMethod(text);
    ZFree(text);
    return 0;
}
