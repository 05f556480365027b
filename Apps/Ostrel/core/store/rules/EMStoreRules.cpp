// Running, storing and listing the mail rules.
#include "EMStoreRules.h"

#include "EMBodyLease.h"
#include "EMJsonMembers.h"
#include "EMMailFolder.h"
#include "EMRuleRun.h"
#include "EMStore.h"
#include "EMStoreBlock.h"
#include "EMStoreError.h"
#include "EMStoreIdText.h"

#include <cstring>

namespace {

void WriteRule(ZString& out, const EMRule& r) {
    out.AppendChar('{');
    EMJsonString(out, "id", r.id);
    EMJsonString(out, "name", r.name);
    EMJsonBool(out, "enabled", r.enabled);
    EMJsonBool(out, "stopProcessing", r.stopProcessing);
    EMJsonString(out, "condField", r.condField);
    EMJsonString(out, "condOp", r.condOp);
    EMJsonString(out, "condValue", r.condValue);
    EMJsonString(out, "subjectRegex", r.subjectRegex);
    EMJsonString(out, "actionMoveFolder", r.actionMoveFolder);
    EMJsonString(out, "actionAddTag", r.actionAddTag);
    EMJsonBool(out, "actionMarkRead", r.actionMarkRead);
    EMJsonBool(out, "actionMarkStarred", r.actionMarkStarred);
    EMJsonBool(out, "actionSetTodo", r.actionSetTodo);
    EMJsonInt(out, "actionSetPriority", r.actionSetPriority);
    EMJsonString(out, "actionAutoReply", r.actionAutoReply);
    EMJsonInt(out, "hitCount", r.hitCount);
    out.AppendChar('}');
}

} // namespace

namespace EMStore {

bool ApplyRulesToMessage(EMMessage& message) {
    EMRuleRun run;
    // The index -1 is never used: Matches passes it only to a lease, and there is none here. The
    // rules are compiled anew on each call, so one run over many messages, as in ApplyRules, is
    // cheaper.
    return run.Build() && run.Apply(message, -1, nullptr);
}

int32_t ApplyRules(const char* folderId) {
    EMRuleRun run;
    // Without memory no message is touched, and the result 0 looks the same as no match.
    if (!run.Build()) return 0;
    bool all = !folderId || !*folderId || strcmp(folderId, "ALL") == 0;
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t matched = 0;
    for (int32_t i = 0; i < messages.count; i++) {
        EMMessage& m = messages.items[i];
        // The folder is tested once, before the rules run on the message. A rule that moves it
        // elsewhere does not stop the remaining rules, and no message is visited twice.
        if (!all && !EMIsText(m.folderId, folderId)) continue;
        EMBodyLease body; // read when a condition needs it, dropped after
        if (run.Apply(m, i, &body)) matched++;
    }
    // Rules may have moved messages between folders, so the counts are brought up to date before
    // the save.
    RecountFolders();
    if (matched > 0) Save();
    return matched;
}

bool SaveRule(const EMRule& rule, ZString* outId, ZString* error) {
    EMStoreTable<EMRule>& rules = EMStoreState().rules;
    if (!rule.actionMoveFolder.IsEmpty() &&
        !EMIsMailFolder(rule.actionMoveFolder.CStr(), rule.actionMoveFolder.Length()))
        return EMFail(error, "Target folder not found");
    int32_t index = -1;
    // Only a new rule needs room: a known id reuses its slot, so a full table still accepts
    // changes to its rules. The checks come before the slot is written, so a refused rule leaves
    // the stored ones as they were.
    if (!rule.id.IsEmpty()) {
        index = EMStoreFindId(rules, rule.id.CStr(), rule.id.Length());
        if (index < 0) return EMFail(error, "Rule not found");
    } else if (rules.IsFull()) {
        return EMFail(error, "Too many rules");
    }
    EMRule* slot = index >= 0 ? &rules.items[index] : AppendRule();
    if (!slot) return EMFail(error, "Too many rules");
    EMRule::Assign(*slot, rule);
    // Comes after Assign, which copies the whole given rule, its empty id included, and would
    // overwrite an id made earlier.
    if (index < 0) NewId(slot->id, "rule");
    if (outId) *outId = slot->id;
    Save();
    return true;
}

bool DeleteRule(const char* id) {
    int32_t index = EMStoreFindId(EMStoreState().rules, id);
    if (index < 0) return false;
    RemoveRuleAt(index);
    Save();
    return true;
}

void GetRulesJson(ZString& out) {
    // Built in a local string and then assigned, so that earlier content of out is replaced, not
    // added to.
    ZString text;
    EMJsonRecords(text, EMStoreState().rules, WriteRule);
    out = text;
}

} // namespace EMStore
