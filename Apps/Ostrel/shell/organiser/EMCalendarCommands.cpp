// Calendar events and the answers to invitations.
#include "EMAnswer.h"
#include "EMOrganiserArgs.h"
#include "EMOrganiserCommands.h"
#include "EMOrganiserStore.h"
#include "EMStore.h"
#include "ZJson.h"
#include "ZTime.h"

namespace {

// Sends the whole event list, read afresh, so the page can replace its own after a save or a
// delete.
void AnswerEvents(ZWebReply* reply) {
    ZString json;
    EMStore::GetEventsJson(json);
    EMAnswer(reply, json);
}

} // namespace

void EMBridge::CmdEvents(const char* args, ZWebReply* reply, void* user) {
    AnswerEvents(reply);
}

void EMBridge::CmdSaveEvent(const char* args, ZWebReply* reply, void* user) {
    EMEvent event;
    EventFromArgs(args, ZTime::NowUnix(), event);
    // The list is sent only after a successful save. EMSaveRecord is given the reply for the other
    // case, and nothing more is answered here.
    if (EMSaveRecord(EMStore::SaveEvent, event, nullptr, reply)) AnswerEvents(reply);
}

void EMBridge::CmdDeleteEvent(const char* args, ZWebReply* reply, void* user) {
    if (EMDeleteById(args, EMStore::DeleteEvent, reply)) AnswerEvents(reply);
}

// The answer names the event that holds it; a refusal says why. The
// answer "CANCELLED" applies the organiser's cancellation to the calendar.
void EMBridge::CmdRespondInvite(const char* args, ZWebReply* reply, void* user) {
    ZString msgId, rsvp, escaped, eventId, error, why, events, out;
    ZJsonGetString(msgId, args, "msgId");
    ZJsonGetString(rsvp, args, "rsvp");
    EMEvent event;
    bool ok = EMStore::RespondToInvite(msgId.CStr(), rsvp.CStr(), &event, &error);
    ZJsonEscapeText(escaped, rsvp);
    // The event is used only after success; a refusal gives an empty eventId.
    ZJsonEscapeText(eventId, ok ? event.id : ZString());
    ZJsonEscapeText(why, error);
    // Read after RespondToInvite, so the list shows whatever the response changed in the calendar.
    EMStore::GetEventsJson(events);
    ZString::Format(
        out, "{\"ok\":%s,\"rsvp\":\"%s\",\"eventId\":\"%s\",\"error\":\"%s\",\"events\":%s}",
        ok ? "true" : "false", escaped.CStr(), eventId.CStr(), why.CStr(), events.CStr());
    // A refusal takes this path too, with ok false and the reason in error, so the page gets the
    // current events in both cases.
    EMAnswer(reply, out);
}
