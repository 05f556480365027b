// The instants an invitation's start and end name: a date at midnight
// UTC, a time ending in Z as UTC, a time with a TZID by that zone (a
// VTIMEZONE of the text, else the system's zone of that IANA name, else
// UTC), and a floating time by the user's own zone.
#pragma once

#include <cstdint>

#include "ZString.h"
#include "ZTimeZone.h"

namespace EMMime {

// VTIMEZONE components of one text that are looked at: more than any
// calendar carries for one event.
inline constexpr int32_t kEMMaxZoneBlocks = 64;

// One time of the event (DTSTART or DTEND) as the text writes it.
struct EMTimeValue {
    bool set = false;
    char digits[17] = {}; // the value's first 16 bytes, NUL-ended
    int32_t length = 0;
    bool hasZone = false;
    ZString zone; // its TZID

    void Take(ZStringView name, ZStringView value);
};

class EMEventTimes {
public:
    // The text after a VTIMEZONE's BEGIN line; past kEMMaxZoneBlocks they
    // are not kept.
    void AddZoneBlock(const char* block);
    // The Unix time the value names (ParseICalendarDate's reading of a
    // date, and of a time in a zone that is known neither way).
    int64_t Instant(const EMTimeValue& value);

private:
    const char* m_blocks[kEMMaxZoneBlocks] = {};
    int32_t m_blockCount = 0;
    int64_t m_zoneWork = 0; // shared by every VTIMEZONE read
    bool m_localRead = false;
    ZTimeZone m_local;
};

} // namespace EMMime
