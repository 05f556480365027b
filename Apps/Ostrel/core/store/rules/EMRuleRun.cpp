/*
 * Compiles the patterns of the rules once and then tries the rules in table order on one message
 * at a time. Build makes one slot per rule and Apply pairs slot i with rule i of the live table,
 * so the rules must not be edited, removed or reordered between the two. The actions change no
 * field that a condition reads, so an earlier hit cannot alter whether a later rule matches; when
 * two hits set the folder or the priority, the later one wins.
 */
#include "EMRuleRun.h"

#include "EMRecordArray.h"
#include "EMStoreBlock.h"
#include "EMStoreIdText.h"
#include "EMStoreQuery.h"
#include "ZAlloc.h"

#include <new>

namespace {

// With both texts empty, Matches would return true for every message, so such a rule is never
// tried.
bool IsTried(const EMRule& r) {
    return r.enabled && !(r.condValue.IsEmpty() && r.subjectRegex.IsEmpty());
}

void ApplyActions(const EMRule& r, EMMessage& m) {
    if (!r.actionMoveFolder.IsEmpty()) m.folderId = r.actionMoveFolder;
    if (!r.actionAddTag.IsEmpty())
        EMStore::TagListAdd(m.tags, m.tags.CStr(), r.actionAddTag.CStr());
    if (r.actionMarkRead) m.isRead = true;
    if (r.actionMarkStarred) m.isStarred = true;
    if (r.actionSetTodo) m.isTodo = true;
    if (r.actionSetPriority > 0) m.priority = r.actionSetPriority;
}

} // namespace

EMRuleRun::~EMRuleRun() {
    EMDestroyRecords(m_rules, m_count);
    ZFree(m_rules);
}

bool EMRuleRun::Build() {
    const EMStoreTable<EMRule>& rules = EMStoreState().rules;
    m_rules = static_cast<Compiled*>(ZMalloc(sizeof(Compiled) * (uint64_t(rules.count) + 1)));
    if (!m_rules) return false;
    // m_count is the loop counter, so it equals the number of constructed slots, which is what the
    // destructor destroys. A rule that is not tried gets a slot too, which keeps the indexes
    // equal.
    for (m_count = 0; m_count < rules.count; m_count++) {
        const EMRule& r = rules.items[m_count];
        Compiled* c = new (&m_rules[m_count]) Compiled();
        if (!IsTried(r)) continue;
        if (!r.subjectRegex.IsEmpty()) c->subject.Init(r.subjectRegex.CStr(), true);
        const char* pattern = nullptr;
        if (EMIsRegexText(r.condValue, &pattern))
            c->condition.Init(pattern, true);
        else
            c->condition.Init(r.condValue.CStr(), EMIsText(r.condOp, "REGEX"));
    }
    return true;
}

bool EMRuleRun::Matches(int32_t rule, EMMessage& m, int32_t index, EMBodyLease* lease) {
    const EMRule& r = EMStoreState().rules.items[rule];
    Compiled& c = m_rules[rule];
    if (!r.subjectRegex.IsEmpty() && !c.subject.Matches(m.subject)) return false;
    if (r.condValue.IsEmpty()) return true;
    const ZString& field = r.condField;
    if (EMIsText(field, "FROM"))
        return c.condition.Matches(m.fromAddr) || c.condition.Matches(m.fromName);
    if (EMIsText(field, "TO")) return c.condition.Matches(m.toList);
    if (EMIsText(field, "SUBJECT")) return c.condition.Matches(m.subject);
    bool body = EMIsText(field, "BODY");
    if (!body && !EMIsText(field, "HAS_ATTACHMENT")) return false;
    // Reached only after the subject pattern has passed and only for a body or attachment
    // condition, so other rules cost no file read.
    if (lease) lease->Load(index);
    return body ? c.condition.Matches(m.textBody) : m.attachmentCount > 0;
}

bool EMRuleRun::Apply(EMMessage& m, int32_t index, EMBodyLease* lease) {
    EMStoreTable<EMRule>& rules = EMStoreState().rules;
    bool any = false;
    for (int32_t i = 0; i < m_count && i < rules.count; i++) {
        EMRule& r = rules.items[i];
        if (!IsTried(r) || !Matches(i, m, index, lease)) continue;
        r.hitCount++;
        any = true;
        ApplyActions(r, m);
        if (r.stopProcessing) break;
    }
    return any;
}
