// Reads arbitrary bytes as an invitation. Whatever reads as an event must
// write and read back: after one round to normalise values (trimmed, no
// control bytes) the written text no longer changes.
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
    if (Round(text, first)) {
        if (!Round(first.CStr(), second) || !Round(second.CStr(), third)) abort();
        if (!second.Equals(third)) abort();
    }
    EMMime::ParseICalendarDate(text);
    ZFree(text);
    return 0;
}
