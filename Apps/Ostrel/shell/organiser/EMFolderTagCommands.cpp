// User folders and tags: each answer carries the fresh bootstrap JSON.
#include "EMAnswer.h"
#include "EMOrganiserArgs.h"
#include "EMOrganiserCommands.h"
#include "EMOrganiserStore.h"
#include "EMStore.h"
#include "ZJson.h"

namespace {

// Call this only after the store change has succeeded, because the bootstrap is read here and must
// show it. The bootstrap is JSON already, so it goes in unquoted and unescaped.
void AnswerBootstrap(ZWebReply* reply) {
    ZString bootstrap, out;
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(out, "{\"ok\":true,\"bootstrap\":%s}", bootstrap.CStr());
    EMAnswer(reply, out);
}

} // namespace

void EMBridge::CmdCreateFolder(const char* args, ZWebReply* reply, void* user) {
    ZString name, color, id, error;
    ZJsonGetString(name, args, "name");
    ZJsonGetString(color, args, "color");
    // The rejection also releases the reply, so this path has to return at once.
    if (!EMStore::CreateFolder(name.CStr(), color.CStr(), &id, &error))
        return EMRejectStore(reply, error, kEMSaveRefused);
    ZString escaped, bootstrap, out;
    // The id lands inside a JSON string literal and needs escaping; the bootstrap is a whole JSON
    // value and does not.
    ZJsonEscape(escaped, id.CStr());
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(out, "{\"ok\":true,\"folderId\":\"%s\",\"bootstrap\":%s}", escaped.CStr(),
                    bootstrap.CStr());
    EMAnswer(reply, out);
}

void EMBridge::CmdDeleteFolder(const char* args, ZWebReply* reply, void* user) {
    // The delete call gives no error text, so this wording is what the page receives on refusal.
    if (EMDeleteById(args, EMStore::DeleteFolder, reply, "文件夹不存在，或是不能删除的系统文件夹"))
        AnswerBootstrap(reply);
}

void EMBridge::CmdSaveTag(const char* args, ZWebReply* reply, void* user) {
    EMTag tag;
    TagFromArgs(args, tag);
    if (EMSaveRecord(EMStore::SaveTag, tag, nullptr, reply)) AnswerBootstrap(reply);
}

void EMBridge::CmdDeleteTag(const char* args, ZWebReply* reply, void* user) {
    if (EMDeleteById(args, EMStore::DeleteTag, reply)) AnswerBootstrap(reply);
}
