// A calendar event.
#pragma once

#include <cstdint>

#include "ZString.h"

inline constexpr char kEMEventMadeHere[] = "here";
inline constexpr char kEMEventFromOutside[] = "outside";
inline constexpr int32_t kEMUnknownSequence = -1;

// The fields an invitation gives an event, as bits.
enum EMEventField : int32_t {
    kEMFieldTitle = 1,
    kEMFieldLocation = 2,
    kEMFieldAttendees = 4,
    kEMFieldDescription = 8,
    kEMFieldStart = 16,
    kEMFieldEnd = 32,
    kEMAllFields = 63,
};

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
    // and DTSTAMP (0 when it had none, as events made here). A sequence of
    // kEMUnknownSequence: an event an earlier build stored, whose
    // invitation could no longer be read, so its version is not known.
    int32_t sequence = 0;
    int64_t stampSec = 0;
    // Where the event came from, never read from its UID: kEMEventMadeHere
    // (the calendar, the user's own invitations, the demo) or
    // kEMEventFromOutside (an invitation that came with mail); empty only
    // between loading an earlier build's file and settling it.
    ZString origin = ZString::FromCString(kEMEventMadeHere);
    // From outside: the message whose version of the invitation it holds.
    ZString sourceMessageId;
    // From outside: the invitation had no UID and the store gave it one,
    // which names no meeting.
    bool uidGiven = false;
    // From outside: what the organiser last sent (sentKnown), so that a
    // newer version's changes are told from the user's edits; not known
    // for an event an earlier build stored until an invitation of the
    // version it holds is read. A cancellation leaves it.
    bool sentKnown = false;
    ZString sentTitle;
    ZString sentLocation;
    ZString sentAttendees;
    ZString sentDescription;
    int64_t sentStartSec = 0;
    int64_t sentEndSec = 0;
    // From outside, stored by an earlier build, which took every version
    // of the organiser's whole: the fields (EMEventField bits) whose value
    // is that build's reading or an edit made there rather than the
    // user's since. The organiser's next version replaces them; the
    // user's edit of one clears its bit. With what the organiser sent not
    // known, only these follow the organiser. -1 as read from a file that
    // did not say, until settled at start.
    int32_t takeNext = 0;
    // Read, never stored: the RECURRENCE-ID of the VEVENT read, set when
    // it speaks of one occurrence of a repeating meeting.
    ZString recurrenceId;

    bool FromOutside() const { return origin.Compare(kEMEventFromOutside) == 0; }
    // The fields of an invitation (EMEventField bits) whose values differ.
    static int32_t DifferingFields(const EMEvent& a, const EMEvent& b);

    static EMEvent& Assign(EMEvent& target, const EMEvent& source);
    // Exchanges the records.
    static EMEvent& MoveAssign(EMEvent& target, EMEvent& source);
};
