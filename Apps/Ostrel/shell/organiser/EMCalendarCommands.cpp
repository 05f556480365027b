// Calendar events.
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
