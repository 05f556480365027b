// The organiser records as the page sends them: every field is set, and
// the keys below come from the argument object; a missing key or one of
// another JSON type gives its default, and no other field is read (a
// rule's subject pattern and hit count stay empty and 0).
//   rule: "enabled" true, "condField" "FROM" and "condOp" "CONTAINS" (also
//     when empty), "actionSetPriority" 0, other keys empty or false.
//   contact: "isWhitelisted" true, other flags false.
//   event: "startSec" now + 3600, "endSec" the start + 3600,
//     "reminderMin" 15, "status" "CONFIRMED", "rsvp" "ACCEPTED" and
//     "color" "#2563EB" (the last three also when empty).
#pragma once

#include <cstdint>

#include "EMContact.h"
#include "EMEvent.h"
#include "EMStoreRecords.h"

namespace EMBridge {

void RuleFromArgs(const char* args, EMRule& out);
void SignatureFromArgs(const char* args, EMSignature& out);
void ContactFromArgs(const char* args, EMContact& out);
void EventFromArgs(const char* args, int64_t nowUnix, EMEvent& out);
void TagFromArgs(const char* args, EMTag& out);

} // namespace EMBridge
