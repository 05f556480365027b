// A zone as a VTIMEZONE of the invitation gives it, read around one local
// time.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZTimeZone;

namespace EMMime {

// Months of yearly rules looked at, and zone parts read, for one text: a
// zone's rules need a few dozen; more stops the reading, whatever the text
// holds.
inline constexpr int64_t kEMMaxZoneWork = 10000;

enum class EMZoneBlock { kOtherZone, kUnreadable, kRead };

// Reads the VTIMEZONE that starts at `block` (the text after its BEGIN
// line) when its TZID is `tzid`: its STANDARD and DAYLIGHT parts (DTSTART,
// TZOFFSETFROM, TZOFFSETTO, yearly RRULEs, RDATEs) give `zone` the changes
// within days of the local time `local` (seconds, as if UTC), all that
// ZTimeZone::UtcFromLocal needs to read that time. *work counts what was
// looked at, across the calls for one text. kUnreadable, zone UTC, for a
// part without its start or offsets, a rule of another form, more changes
// near the time than a zone makes, or *work past kEMMaxZoneWork.
EMZoneBlock EMReadZoneBlock(const char* block, ZStringView tzid, int64_t local, int64_t* work,
                            ZTimeZone* zone);

} // namespace EMMime
