// Calendar events and the answers to invitations.
#include "EMAnswer.h"
#include "EMOrganiserArgs.h"
#include "EMOrganiserCommands.h"
#include "EMOrganiserStore.h"
#include "EMStore.h"
#include "ZJson.h"
#include "ZTime.h"

namespace {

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
    if (EMSaveRecord(EMStore::SaveEvent, event, nullptr, reply)) AnswerEvents(reply);
}

void EMBridge::CmdDeleteEvent(const char* args, ZWebReply* reply, void* user) {
    if (EMDeleteById(args, EMStore::DeleteEvent, reply)) AnswerEvents(reply);
}

void EMBridge::CmdRespondInvite(const char* args, ZWebReply* reply, void* user) {
    ZString msgId, rsvp, escaped, events, out;
    ZJsonGetString(msgId, args, "msgId");
    ZJsonGetString(rsvp, args, "rsvp");
    EMEvent event;
    bool ok = EMStore::RespondToInvite(msgId.CStr(), rsvp.CStr(), &event);
    ZJsonEscapeText(escaped, rsvp);
    EMStore::GetEventsJson(events);
    ZString::Format(out, "{\"ok\":%s,\"rsvp\":\"%s\",\"events\":%s}", ok ? "true" : "false",
                    escaped.CStr(), events.CStr());
    EMAnswer(reply, out);
}
