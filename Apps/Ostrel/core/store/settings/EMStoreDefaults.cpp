// The built-in records every reset seeds, and the reset itself.
#include "EMStoreBlock.h"
#include "EMStoreTables.h"
#include "EMStoreTraces.h"

namespace {

struct SystemFolder {
    const char* id;
    const char* name;
    const char* nameEn;
    const char* role;
    const char* icon;
    const char* color;
    int32_t order;
};

// The ids are matched as text elsewhere: thread counting, for one, leaves out "TRASH" and "SPAM",
// so an id cannot be changed here alone. The order values are 10 apart, which leaves room to
// insert a folder without renumbering.
const SystemFolder kSystemFolders[] = {
    {"INBOX", "收件箱", "Inbox", "inbox", "inbox", "#2563EB", 10},
    {"STARRED", "星标邮件", "Starred", "starred", "star", "#F59E0B", 20},
    {"TODO", "待办跟进", "Todo", "todo", "check-square", "#10B981", 30},
    {"SENT", "已发送", "Sent", "sent", "send", "#0EA5E9", 40},
    {"DRAFTS", "草稿箱", "Drafts", "drafts", "edit", "#6366F1", 50},
    {"ARCHIVE", "归档邮件", "Archive", "archive", "archive", "#8B5CF6", 60},
    {"SPAM", "垃圾邮件", "Spam", "spam", "shield-alert", "#EF4444", 70},
    {"TRASH", "已删除", "Trash", "trash", "trash", "#64748B", 80},
};

struct DefaultTag {
    const char* id;
    const char* name;
    const char* color;
};

const DefaultTag kDefaultTags[] = {
    {"tag-urgent", "重要紧急", "#EF4444"},
    {"tag-arch", "核心架构", "#2563EB"},
    {"tag-release", "版本发版", "#10B981"},
    {"tag-vip", "VIP 往来", "#F59E0B"},
};

ZString Text(const char* s) {
    return ZString::FromCString(s);
}

// Appends without looking for existing ids, so it must run on a cleared table or the folders would
// appear twice. A folder that gets no slot is skipped and the rest are still tried.
void SeedFolders() {
    for (const SystemFolder& f : kSystemFolders) {
        EMFolder* slot = EMStore::AppendFolder();
        if (!slot) continue;
        slot->id = Text(f.id);
        slot->accountId = Text("*");
        slot->name = Text(f.name);
        slot->nameEn = Text(f.nameEn);
        slot->role = Text(f.role);
        slot->icon = Text(f.icon);
        slot->color = Text(f.color);
        slot->order = f.order;
    }
}

void SeedTags() {
    for (const DefaultTag& t : kDefaultTags) {
        EMTag* slot = EMStore::AppendTag();
        if (!slot) continue;
        slot->id = Text(t.id);
        slot->name = Text(t.name);
        slot->color = Text(t.color);
    }
}

void SeedTemplate() {
    EMTemplate* slot = EMStore::AppendTemplate();
    if (!slot) return;
    slot->id = Text("tpl-none");
    slot->name = Text("默认信纸");
    slot->category = Text("stationery");
    slot->htmlBodyTpl = Text("{{BODY}}");
    slot->accentColor = Text("#2563EB");
}

} // namespace

namespace EMStore {

// Empties the record tables first and seeds them afterwards. The settings are not cleared, because
// the sequence number is read back from them. The result is true even when a seed record found no
// slot.
bool ResetToDefaults() {
    EMStoreBlock& s = EMStoreState();
    s.accounts.Clear(false); // each reset slot wipes its secrets
    s.folders.Clear(false);
    s.tags.Clear(false);
    s.messages.Clear(false);
    s.rules.Clear(false);
    s.signatures.Clear(false);
    s.templates.Clear(false);
    s.contacts.Clear(false);
    s.events.Clear(false);
    s.protoTraces.Clear(false);
    double seq = s.settings.GetNumber("nextSeq", kEMFirstSeq);
    if (!(seq >= kEMFirstSeq)) seq = kEMFirstSeq; // NaN too
    // Clamped before the conversion, since a double beyond int32_t has no defined result: a stored
    // 3000000000 becomes 2147483647.
    s.nextSeq = seq < 2147483647.0 ? int32_t(seq) : 2147483647;
    SeedFolders();
    SeedTags();
    SeedTemplate();
    // Comes after seeding, when the built-in folders exist to receive their counts.
    RecountFolders();
    return true;
}

} // namespace EMStore
