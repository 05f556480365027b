// What an invitation carried by a message may do to the calendar. Whether
// the store wrote the message (and so may write it again) is decided by
// where it came from: the store's own sent copy or the demo's seeds, never
// a UID written in it. An invitation from outside answers only a request,
// never changes an event made here, and never moves an event back to an
// older version.
#pragma once

#include <cstdint>

#include "EMEvent.h"
#include "EMMessage.h"

// The message is one the store wrote: its own sent copy, or a demo seed.
bool EMMessageWrittenHere(const EMMessage& m);

struct EMInvitationState {
    EMEvent read;             // the event as the invitation gives it
    bool writtenHere = false; // EMMessageWrittenHere
    int32_t event = -1;       // the calendar's event it speaks of; -1: none yet
    // That event holds the user's answer to this version of the invitation.
    bool answered = false;
    // Why it takes no answer, in the user's words; null when it takes one.
    const char* refusal = nullptr;
};

// The invitation of the message (its body loaded) as the calendar stands.
// False when the message carries no invitation with an event in it.
bool EMReadInvitation(const EMMessage& m, EMInvitationState* out);
