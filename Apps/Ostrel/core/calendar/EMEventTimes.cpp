/*
 * Turns the raw time values of an event into Unix seconds. Take keeps a value's bytes and zone
 * name, AddZoneBlock collects zone definitions, and Instant combines them, so the blocks must be
 * added before a time that needs them is resolved.
 */
#include "EMEventTimes.h"

#include "EMContentLine.h"
#include "EMICalendar.h"
#include "EMICalendarValues.h"
#include "EMICalendarZone.h"

#include <cstring>

namespace EMMime {

void EMTimeValue::Take(ZStringView name, ZStringView value) {
    set = true;
    // 16 bytes hold a full "YYYYMMDDTHHMMSSZ"; anything after is ignored.
    length = value.length < 16 ? value.length : 16;
    memcpy(digits, value.text, size_t(length));
    digits[length] = '\0';
    ZStringView id{};
    hasZone = EMParameter(name, "TZID", &id);
    zone = hasZone
               ? ZString::FromData(
                     id.text, id.length < kEMMaxShortValueBytes ? id.length : kEMMaxShortValueBytes)
               : ZString();
}

void EMEventTimes::AddZoneBlock(const char* block) {
    // Only the pointer is kept, so the text must outlive the calls to Instant; blocks past the
    // limit are dropped.
    if (m_blockCount < kEMMaxZoneBlocks) m_blocks[m_blockCount++] = block;
}

int64_t EMEventTimes::Instant(const EMTimeValue& v) {
    // The written fields taken as UTC; the zone steps below shift this value.
    int64_t asUtc = ParseICalendarDate(v.digits);
    bool dateTime = v.length >= 15 && v.digits[8] == 'T';
    if (!dateTime || v.digits[15] == 'Z') return asUtc;
    if (!v.hasZone) {
        // The local zone is loaded at most once, on the first floating time.
        if (!m_localRead) m_local.LoadLocal();
        m_localRead = true;
        return m_local.UtcFromLocal(asUtc);
    }
    ZTimeZone zone;
    ZStringView id{v.zone.CStr(), v.zone.Length()};
    // The first VTIMEZONE of that TZID decides, read or not.
    for (int32_t i = 0; i < m_blockCount; i++) {
        EMZoneBlock found = EMReadZoneBlock(m_blocks[i], id, asUtc, &m_zoneWork, &zone);
        if (found == EMZoneBlock::kRead) return zone.UtcFromLocal(asUtc);
        if (found == EMZoneBlock::kUnreadable) break;
    }
    if (zone.LoadNamed(id.text, id.length)) return zone.UtcFromLocal(asUtc);
    return asUtc;
}

} // namespace EMMime
