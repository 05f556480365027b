// Mail rules: one condition (and an optional subject pattern) and the
// actions applied to a message that meets it. Rules run in table order over
// new mail and on request; a rule only ever sets flags, never clears one.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "EMStoreRecords.h"
#include "ZString.h"

namespace EMStore {

// Runs the enabled rules over one message of the table (its body as the
// record holds it). A rule is tried when it has a condition value or a
// subject pattern; it matches when the subject matches the pattern (when
// there is one) and the condition holds (when there is a value): "FROM"
// (address or name), "TO", "SUBJECT", "BODY" contain the value ignoring
// ASCII case, or match it as a pattern when condOp is "REGEX" or the value
// is "regex:" and a pattern; "HAS_ATTACHMENT" holds for a message with
// attachments. A match counts a hit and applies the actions (move, add
// tag, mark read, star, todo, priority); stopProcessing ends the run for
// the message. True when any rule matched. Does not save.
bool ApplyRulesToMessage(EMMessage& message);
// The rules over every message of the folder (null, "" or "ALL": every
// message), reading the bodies the rules need from the message files
// without keeping them. Recounts, and saves when any message matched.
// Returns the number of messages that matched a rule.
int32_t ApplyRules(const char* folderId);

// Stores a copy of the rule: a new rule (empty id) gets a fresh "rule-<n>"
// id, a known id replaces that rule whole. False with an error text for a
// non-empty id that names no rule, a move target that names no folder the
// mail can live in, or a new rule when 512 exist. Saves; *outId (optional)
// receives the id.
bool SaveRule(const EMRule& rule, ZString* outId, ZString* error = nullptr);
// Removes the first rule with the id and saves; false when there is none.
bool DeleteRule(const char* id);
// [{"id":...,"name":...,...,"hitCount":n},...] in table order.
void GetRulesJson(ZString& out);

} // namespace EMStore
