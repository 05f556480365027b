/*
 * Builds the organiser's records from a command's JSON arguments, one function per record type.
 * Two local helpers settle the defaults for text and 32-bit numbers, while flags and times go
 * straight to the JSON reader with their default. Every function overwrites the fields it names
 * and reports no error, so bad input shows up as defaults and refusal is left to the store call
 * that follows.
 */
#include "EMOrganiserArgs.h"

#include "ZJson.h"

namespace {

// The length test treats a missing key and an empty string alike: "condOp":"" becomes "CONTAINS"
// just as no "condOp" does. Without whenEmpty the result stays empty.
ZString Text(const char* args, const char* key, const char* whenEmpty = nullptr) {
    ZString out;
    ZJsonGetString(out, args, key);
    if (out.Length() == 0 && whenEmpty != nullptr) out = ZString::FromCString(whenEmpty);
    return out;
}

// Reads 64 bits first so that an oversized number is noticed instead of cut: 4294967296 would
// become 0 in a plain cast, but here a "reminderMin" of that size gives 15.
int32_t Int32(const char* args, const char* key, int32_t fallback) {
    int64_t v = ZJsonGetInt(args, key, fallback);
    return v < INT32_MIN || v > INT32_MAX ? fallback : int32_t(v);
}

} // namespace

void EMBridge::RuleFromArgs(const char* args, EMRule& out) {
    out.id = Text(args, "id");
    out.name = Text(args, "name");
    out.enabled = ZJsonGetBool(args, "enabled", true);
    out.stopProcessing = ZJsonGetBool(args, "stopProcessing", false);
    out.condField = Text(args, "condField", "FROM");
    out.condOp = Text(args, "condOp", "CONTAINS");
    out.condValue = Text(args, "condValue");
    // The pattern and the hit count below are not taken from the page; they are reset so a reused
    // record carries nothing over.
    out.subjectRegex.Clear();
    out.actionMoveFolder = Text(args, "actionMoveFolder");
    out.actionAddTag = Text(args, "actionAddTag");
    out.actionMarkRead = ZJsonGetBool(args, "actionMarkRead", false);
    out.actionMarkStarred = ZJsonGetBool(args, "actionMarkStarred", false);
    out.actionSetTodo = ZJsonGetBool(args, "actionSetTodo", false);
    out.actionSetPriority = Int32(args, "actionSetPriority", 0);
    out.actionAutoReply = Text(args, "actionAutoReply");
    out.hitCount = 0;
}

void EMBridge::SignatureFromArgs(const char* args, EMSignature& out) {
    out.id = Text(args, "id");
    out.name = Text(args, "name");
    out.roleTitle = Text(args, "roleTitle");
    out.company = Text(args, "company");
    out.htmlContent = Text(args, "htmlContent");
    out.isDefaultNew = ZJsonGetBool(args, "isDefaultNew", false);
    out.isDefaultReply = ZJsonGetBool(args, "isDefaultReply", false);
}

void EMBridge::ContactFromArgs(const char* args, EMContact& out) {
    out.id = Text(args, "id");
    out.name = Text(args, "name");
    out.email = Text(args, "email");
    out.company = Text(args, "company");
    out.department = Text(args, "department");
    out.title = Text(args, "title");
    out.phone = Text(args, "phone");
    out.groupName = Text(args, "groupName");
    out.isVip = ZJsonGetBool(args, "isVip", false);
    out.isWhitelisted = ZJsonGetBool(args, "isWhitelisted", true);
    out.isBlacklisted = ZJsonGetBool(args, "isBlacklisted", false);
    out.avatarColor = Text(args, "avatarColor");
    out.notes = Text(args, "notes");
    // Interaction figures are likewise reset and never read from the arguments.
    out.interactionCount = 0;
    out.lastInteractionSec = 0;
}

void EMBridge::EventFromArgs(const char* args, int64_t nowUnix, EMEvent& out) {
    out.id = Text(args, "id");
    out.uid = Text(args, "uid");
    out.title = Text(args, "title");
    out.location = Text(args, "location");
    out.organizer = Text(args, "organizer");
    out.attendees = Text(args, "attendees");
    // The start must be read before the end, whose default depends on it. With now at 1000 and
    // neither key sent, the start is 4600 and the end 8200.
    out.startSec = ZJsonGetInt(args, "startSec", nowUnix + 3600);
    // Saturating: a start near the end of time must not wrap the end.
    int64_t defaultEnd = out.startSec > INT64_MAX - 3600 ? INT64_MAX : out.startSec + 3600;
    out.endSec = ZJsonGetInt(args, "endSec", defaultEnd);
    out.reminderMin = Int32(args, "reminderMin", 15);
    out.status = Text(args, "status", "CONFIRMED");
    out.rsvp = Text(args, "rsvp", "ACCEPTED");
    out.description = Text(args, "description");
    out.color = Text(args, "color", "#2563EB");
}

void EMBridge::TagFromArgs(const char* args, EMTag& out) {
    out.id = Text(args, "id");
    out.name = Text(args, "name");
    out.color = Text(args, "color");
}
