// The demo workspace's folders, tags, signatures, stationery and rules.
#include "EMDemoParts.h"
#include "EMDemoValues.h"

namespace {

// Seeds folders, tags, signatures, stationery and rules from constant tables, with one function
// for each kind. A function asks EMDemoSlot for the record with the row's fixed id, skips the row
// if it gets none, and otherwise copies the row's values in. The system folders are handled
// differently: they are looked up and given an English name, but not created. Records refer to
// each other by id text alone, and no function looks up what another made, so these functions can
// run in any order among themselves.
struct Named {
    const char* id;
    const char* a;
    const char* b;
};

// Only the first string is used here; it becomes nameEn.
const Named kSystemNamesEn[] = {
    {"INBOX", "Inbox", nullptr},           {"STARRED", "Starred", nullptr},
    {"TODO", "Todo & Follow-up", nullptr}, {"SENT", "Sent Messages", nullptr},
    {"DRAFTS", "Drafts", nullptr},         {"ARCHIVE", "Archive", nullptr},
    {"SPAM", "Junk / Spam", nullptr},      {"TRASH", "Trash", nullptr},
};

struct DemoFolder {
    const char* id;
    const char* name;
    const char* nameEn;
    const char* color;
    int32_t order;
};

const DemoFolder kFolders[] = {
    {"fld-arch", "架构委员会", "Architecture Board", "#2563EB", 110},
    {"fld-finance", "财务与报销", "Finance & Invoices", "#10B981", 120},
    {"fld-security", "安全审计通报", "Security Bulletins", "#F59E0B", 130},
};

// Here the first string is the name and the second the colour. Demo messages and rules repeat
// these ids as plain text, so renaming one means changing it there as well.
const Named kTags[] = {
    {"tag-urgent", "重要紧急", "#EF4444"},  {"tag-arch", "核心架构", "#2563EB"},
    {"tag-release", "版本发版", "#10B981"}, {"tag-vip", "VIP 往来", "#F59E0B"},
    {"tag-finance", "财务合规", "#8B5CF6"}, {"tag-meeting", "日程邀约", "#06B6D4"},
};

struct DemoSignature {
    const char* id;
    const char* name;
    const char* roleTitle;
    const char* company;
    const char* html;
};

// "{{ADDRESS}}" occurs only in "sig-work" and is filled in when the record is written.
const DemoSignature kSignatures[] = {
    {"sig-work", "霁屿研发商务签名 (标准)", "Principal Systems Architect",
     "Brenlow Cloud & Desktop Suite",
     "<div style=\"border-top:3px solid #2563EB;padding-top:10px;font-size:13px;color:#334155;\">"
     "<b>林澈</b><br/>霁屿软件 · 桌面研发部<br/>{{ADDRESS}}<br/>"
     "<span style=\"color:#64748B;\">IMAP / POP3 / SMTP 协议引擎组</span></div>"},
    {"sig-compact", "简洁回复签名", "Staff Engineer", "Brenlow Tech",
     "<div style=\"color:#94A3B8;font-size:12px;\">祝好，林澈 · 霁屿邮件</div>"},
    {"sig-en", "国际开源委员会英文签名", "Open Source Maintainer", "Brenlow Foundation",
     "<div style=\"border-left:3px solid #2563EB;padding-left:10px;font-size:13px;\">"
     "<b>Lin Che</b> · Open Source Maintainer<br/>"
     "<span style=\"color:#64748B;\">Key fingerprint: 3F2A 91C4 0B7E 55D1 A8C6 "
     "2E90 7D14 B3F8 C0A5 6E21</span></div>"},
};

struct DemoTemplate {
    const char* id;
    const char* name;
    const char* category;
    const char* accent;
    const char* banner;
    const char* subject;
    const char* body;
};

// "{{BODY}}" is stored as it stands, unlike the address marker in the signatures. A body that is
// nothing but the marker, as in "tpl-none", puts no frame around the text.
const DemoTemplate kTemplates[] = {
    {"tpl-none", "纯白商务默认 (无信纸框)", "stationery", "#2563EB", "", "", "{{BODY}}"},
    {"tpl-classic", "经典蓝商务信笺", "stationery", "#1D4ED8",
     "BRENLOW EXECUTIVE BRIEFING · 霁屿商务信笺", "【项目简报】关于近期重点研发里程碑的同步",
     "<div style=\"border-radius:12px;overflow:hidden;border:1px solid #BFDBFE;\">"
     "<div style=\"background:linear-gradient(90deg,#1D4ED8,#3B82F6);color:#FFFFFF;"
     "padding:14px 18px;font-weight:bold;\">BRENLOW EXECUTIVE BRIEFING · 霁屿商务信笺</div>"
     "<div style=\"background:#FFFFFF;padding:18px;\">{{BODY}}</div></div>"},
    {"tpl-weekly", "研发周报与 OKR 复盘模板", "report", "#0EA5E9",
     "ENGINEERING WEEKLY REPORT · 研发周报", "【研发周报】霁屿桌面套件迭代进展与下周计划",
     "<div style=\"background:#F0F9FF;border-left:4px solid #0EA5E9;padding:14px 18px;\">"
     "<h3>本周交付</h3><ul><li>协议引擎稳定性修复</li><li>撰写窗口体验优化</li></ul>"
     "<h3>下周计划</h3><p>{{BODY}}</p></div>"},
    {"tpl-meeting", "架构评审会议纪要信纸", "meeting", "#10B981",
     "ARCHITECTURE REVIEW MINUTES · 会议纪要",
     "【会议纪要】霁屿邮件 v1.0 架构评审决议与 Action Items",
     "<div style=\"border:2px solid #10B981;border-radius:10px;padding:16px;\">"
     "<h3>会议决议与待办跟进 (Action Items)</h3>"
     "<div style=\"background:#FFFFFF;border:1px solid #D1FAE5;padding:12px;\">{{BODY}}</div>"
     "</div>"},
};

} // namespace

void EMDemoFolders() {
    EMStoreTable<EMFolder>& folders = EMStoreState().folders;
    for (const Named& n : kSystemNamesEn) {
        // A system folder that is not in the table is passed over. One that is there changes its
        // English name only and keeps its other members.
        int32_t at = EMStoreFindId(folders, n.id);
        if (at >= 0) folders.items[at].nameEn = EMDemoText(n.a);
    }
    for (const DemoFolder& d : kFolders) {
        EMFolder* f = EMDemoSlot(folders, d.id);
        if (!f) continue;
        f->accountId = EMDemoText("*");
        f->name = EMDemoText(d.name);
        f->nameEn = EMDemoText(d.nameEn);
        f->role = EMDemoText("custom");
        f->icon = EMDemoText("folder");
        f->color = EMDemoText(d.color);
        f->order = d.order;
    }
}

void EMDemoTags() {
    for (const Named& n : kTags) {
        EMTag* t = EMDemoSlot(EMStoreState().tags, n.id);
        if (!t) continue;
        t->name = EMDemoText(n.a);
        t->color = EMDemoText(n.b);
    }
}

void EMDemoSignatures() {
    for (const DemoSignature& d : kSignatures) {
        EMSignature* s = EMDemoSlot(EMStoreState().signatures, d.id);
        if (!s) continue;
        s->name = EMDemoText(d.name);
        s->roleTitle = EMDemoText(d.roleTitle);
        s->company = EMDemoText(d.company);
        // The demo accounts name their signatures; a default for every
        // account would sign a real account's mail with the demo person.
        s->isDefaultNew = false;
        s->isDefaultReply = false;
        s->htmlContent = EMDemoText(d.html);
        // Works on the stored copy, not on the table. The address is the constant the "acc-work"
        // account uses too, so the signature and the account agree.
        s->htmlContent.Replace("{{ADDRESS}}", kEMDemoSender);
    }
}

void EMDemoTemplates() {
    for (const DemoTemplate& d : kTemplates) {
        EMTemplate* t = EMDemoSlot(EMStoreState().templates, d.id);
        if (!t) continue;
        t->name = EMDemoText(d.name);
        t->category = EMDemoText(d.category);
        t->accentColor = EMDemoText(d.accent);
        t->headerBanner = EMDemoText(d.banner);
        t->subjectTpl = EMDemoText(d.subject);
        t->htmlBodyTpl = EMDemoText(d.body);
    }
}

namespace {

struct DemoRule {
    const char* id;
    const char* name;
    const char* field;
    const char* value;
    const char* tag;
    const char* move;
    bool star, todo, read;
    // 0 is none of the priorities the demo messages carry, which are 1, 3 and 5.
    int32_t priority;
    bool stop;
    // A preset starting count, not the result of any matching done here.
    int32_t hits;
};

// Each rule fits a seeded message: 1004 comes from the investor domain, 1005 has the budget word
// in its subject, 1006 comes from contact 6, and 1008 has the password phrase in its subject.
// Provisioning does not run the rules; the message rows already carry the matching tags, flags and
// folder. Contact 6 is picked by position, so reordering the people would point "rule-sre" at
// someone else.
const DemoRule kRules[] = {
    {"rule-vip", "VIP 投资人与高管来信自动加星标 + 紧急标签", "FROM", kEMDemoInvestorDomain,
     "tag-vip", "", true, false, false, 1, false, 4},
    {"rule-finance", "财务预算与发票单据自动打【财务合规】标签", "SUBJECT", "预算", "tag-finance",
     "", false, true, false, 0, false, 3},
    {"rule-sre", "SRE 自动化构建日报自动标记已读并打【版本发版】", "FROM", kEMDemoPeople[6].email,
     "tag-release", "", false, false, true, 0, false, 12},
    {"rule-spam", "钓鱼与中奖欺诈邮件自动拦截至垃圾箱", "SUBJECT", "立即验证密码", "", "SPAM",
     false, false, false, 0, true, 7},
};

} // namespace

void EMDemoRules() {
    for (const DemoRule& d : kRules) {
        EMRule* r = EMDemoSlot(EMStoreState().rules, d.id);
        if (!r) continue;
        r->name = EMDemoText(d.name);
        r->condField = EMDemoText(d.field);
        // The same for every row, so it is not in the table. "rule-vip" depends on it: its value
        // is a bare domain, which can only be part of a full sender address.
        r->condOp = EMDemoText("CONTAINS");
        r->condValue = EMDemoText(d.value);
        r->actionAddTag = EMDemoText(d.tag);
        r->actionMoveFolder = EMDemoText(d.move);
        r->actionMarkStarred = d.star;
        r->actionSetTodo = d.todo;
        r->actionMarkRead = d.read;
        r->actionSetPriority = d.priority;
        r->stopProcessing = d.stop;
        r->hitCount = d.hits;
    }
}
