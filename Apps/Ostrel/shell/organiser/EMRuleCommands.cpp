// Rules and signatures.
#include "EMAnswer.h"
#include "EMOrganiserArgs.h"
#include "EMOrganiserCommands.h"
#include "EMOrganiserStore.h"
#include "EMStore.h"
#include "ZJson.h"

namespace {

// Shared by the listing, save and delete commands, so the page gets the same whole object after
// each. It ends the request.
void AnswerSignatures(ZWebReply* reply) {
    ZString json;
    EMStore::GetSignaturesAndTemplatesJson(json);
    EMAnswer(reply, json);
}

} // namespace

void EMBridge::CmdRules(const char* args, ZWebReply* reply, void* user) {
    ZString json;
    EMStore::GetRulesJson(json);
    EMAnswer(reply, json);
}

void EMBridge::CmdSaveRule(const char* args, ZWebReply* reply, void* user) {
    EMRule rule;
    RuleFromArgs(args, rule);
    ZString id, escaped, rules, out;
    // On refusal EMSaveRecord has already rejected and released the reply, so the handler may only
    // return. The id is written by the save and is read only after it succeeds.
    if (!EMSaveRecord(EMStore::SaveRule, rule, &id, reply)) return;
    ZJsonEscape(escaped, id.CStr());
    // Read after the save so that the list includes the new or changed rule.
    EMStore::GetRulesJson(rules);
    ZString::Format(out, "{\"ok\":true,\"ruleId\":\"%s\",\"rules\":%s}", escaped.CStr(),
                    rules.CStr());
    EMAnswer(reply, out);
}

void EMBridge::CmdDeleteRule(const char* args, ZWebReply* reply, void* user) {
    // A refused delete is already answered, and a second answer would use a released reply.
    if (!EMDeleteById(args, EMStore::DeleteRule, reply)) return;
    ZString rules, out;
    EMStore::GetRulesJson(rules);
    ZString::Format(out, "{\"ok\":true,\"rules\":%s}", rules.CStr());
    EMAnswer(reply, out);
}

void EMBridge::CmdApplyRules(const char* args, ZWebReply* reply, void* user) {
    ZString folder;
    ZJsonGetString(folder, args, "folderId");
    // A missing or empty "folderId" means the rules run with "ALL".
    if (folder.Length() == 0) folder = ZString::FromCString("ALL");
    int32_t hits = EMStore::ApplyRules(folder.CStr());
    ZString rules, bootstrap, out;
    // Both objects are fetched after the run, since applying rules can change their contents.
    EMStore::GetRulesJson(rules);
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(out, "{\"ok\":true,\"hitMessages\":%d,\"rules\":%s,\"bootstrap\":%s}", hits,
                    rules.CStr(), bootstrap.CStr());
    EMAnswer(reply, out);
}

void EMBridge::CmdSignaturesAndTemplates(const char* args, ZWebReply* reply, void* user) {
    AnswerSignatures(reply);
}

void EMBridge::CmdSaveSignature(const char* args, ZWebReply* reply, void* user) {
    EMSignature signature;
    SignatureFromArgs(args, signature);
    // No id is requested, because the answer carries the full signature list instead.
    if (EMSaveRecord(EMStore::SaveSignature, signature, nullptr, reply)) AnswerSignatures(reply);
}

void EMBridge::CmdDeleteSignature(const char* args, ZWebReply* reply, void* user) {
    if (EMDeleteById(args, EMStore::DeleteSignature, reply)) AnswerSignatures(reply);
}
