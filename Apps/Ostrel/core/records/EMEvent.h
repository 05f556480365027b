// A calendar event.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMEvent {
    ZString id;  // "ev-" and a number
    ZString uid; // iCalendar UID
    ZString title;
    ZString location;
    ZString organizer; // address
    ZString attendees; // addresses joined with ", "
    int64_t startSec = 0;
    int64_t endSec = 0;
    int32_t reminderMin = 15;
    ZString status = ZString::FromCString("CONFIRMED");
    ZString rsvp = ZString::FromCString("ACCEPTED"); // the user's PARTSTAT
    ZString description;
    ZString color = ZString::FromCString("#2563EB");
    // The version of the invitation the event was taken from: its SEQUENCE
    // and DTSTAMP (0 when it had none, as events made here).
    int32_t sequence = 0;
    int64_t stampSec = 0;

    static EMEvent& Assign(EMEvent& target, const EMEvent& source);
    // Exchanges the records.
    static EMEvent& MoveAssign(EMEvent& target, EMEvent& source);
};
