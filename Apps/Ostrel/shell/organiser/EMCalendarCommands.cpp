// Calendar events.
#include "EMAnswer.h"
#include "EMOrganiserArgs.h"
#include "EMOrganiserCommands.h"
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
    ZString error;
    if (!EMStore::SaveEvent(event, nullptr, &error))
        return EMRejectStore(reply, error, kEMSaveRefused);
    AnswerEvents(reply);
}

void EMBridge::CmdDeleteEvent(const char* args, ZWebReply* reply, void* user) {
    ZString id;
    ZJsonGetString(id, args, "id");
    if (!EMStore::DeleteEvent(id.CStr())) return EMRejectStore(reply, ZString(), kEMDeleteRefused);
    AnswerEvents(reply);
}
