/*
 * Copies and swaps calendar events, and compares two of them over the six fields an invitation
 * carries.
 */
#include "EMEvent.h"

#include <utility>

EMEvent& EMEvent::Assign(EMEvent& target, const EMEvent& source) {
    target = source;
    return target;
}

EMEvent& EMEvent::MoveAssign(EMEvent& target, EMEvent& source) {
    std::swap(target, source);
    return target;
}

int32_t EMEvent::DifferingFields(const EMEvent& a, const EMEvent& b) {
    // Each differing field adds its own bit: a new title and end time give 1 + 32 = 33, and 0
    // means all six match.
    int32_t fields = 0;
    if (!a.title.Equals(b.title)) fields |= kEMFieldTitle;
    if (!a.location.Equals(b.location)) fields |= kEMFieldLocation;
    if (!a.attendees.Equals(b.attendees)) fields |= kEMFieldAttendees;
    if (!a.description.Equals(b.description)) fields |= kEMFieldDescription;
    if (a.startSec != b.startSec) fields |= kEMFieldStart;
    if (a.endSec != b.endSec) fields |= kEMFieldEnd;
    return fields;
}
