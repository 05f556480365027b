// What an invitation carried by a message may do to the calendar. Whether
// the store wrote the message (and so may write it again) is decided by
// where it came from: the store's own sent copy or the demo's seeds, never
// a UID written in it. Whether an event was made here is read from the
// event's own record of where it came from, never from its UID. An
// invitation from outside answers only a request, never changes an event
// made here nor another organiser's meeting that shares its UID, never
// moves an event back to an older version, and never speaks for one
// occurrence of a repeating meeting; the organiser's cancellation may mark
// the meeting cancelled when the user asks. The store's own message never
// answers a meeting from outside.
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
    // The invitation's version against the event's: negative older, 0 the
    // same, positive newer; 0 also when the event's version is not known
    // (versionKnown false), so that nothing moves it.
    int32_t order = 0;
    bool versionKnown = true;
    // That event holds the user's answer to this version of the invitation;
    // never when its version is not known.
    bool answered = false;
    // Why it takes no answer, in the user's words; null when it takes one.
    const char* refusal = nullptr;
    // The organiser's cancellation (METHOD:CANCEL) from outside.
    bool cancellation = false;
    // The event it may mark cancelled (-1: none), else why it may not, in
    // the user's words.
    int32_t cancelEvent = -1;
    const char* cancelRefusal = nullptr;
};

// The invitation of the message (its body loaded) as the calendar stands.
// False when the message carries no invitation with an event in it.
bool EMReadInvitation(const EMMessage& m, EMInvitationState* out);

// The event from outside keeps what its organiser sent in this version
// (sent): a newer version's changes are told from the user's edits by it.
void EMKeepSent(EMEvent& event, const EMEvent& sent);

// EMKeepSent for an event that already holds this version as something
// else made it (an earlier build): what it holds of the sending is known
// sent; a field that differs and is still to follow the organiser
// (takeNext) keeps following, any other stays the user's own.
void EMLearnSent(EMEvent& event, const EMEvent& sent);

// The event of the invitation carried by the message at the index, read
// from its file when its body is not loaded (and let go again); a missing
// title is the message's subject. False when it carries none.
bool EMReadMessageInvitation(int32_t index, EMEvent* out);

// The invitation whose version the event holds, read now from the message
// it took that version from (sourceMessageId); its version is the event's
// (an earlier build read some texts' versions from a later component of
// them, and kept that). False when the event names no such message or it
// no longer carries an invitation.
bool EMReadHeldInvitation(const EMEvent& event, EMEvent* out);

// Events an earlier build's file stored learn once where they came from
// as that build counted it: made here when no outside message is linked
// to it and its UID is the one the store gives its id, or no one but the
// user organises it; any other came from outside. The build before this
// one counted made here every event no outside message spoke for: one it
// saved so (its file gives no marks of what follows the organiser) that
// the rule counts from outside is settled again. One from outside learns
// the version of the newest invitation linked to it that can still be
// read (without any it keeps an unknown version) and what of that
// invitation it holds; every other field takes the organiser's next
// version, as that build took every one. An event whose file marks no
// such fields follows the organiser as the build that wrote it did: in
// every field but a description it held where what the organiser sent is
// not known, in none where it is. Runs at start, once the accounts and
// messages are loaded.
void EMSettleEventOrigins();
