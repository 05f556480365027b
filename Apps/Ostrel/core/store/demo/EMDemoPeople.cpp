// The demo people: contacts and the owners of the demo accounts. Every
// name, address, firm and number here is made up; the outside firms live
// under the reserved ".test" domain.
#include "EMDemoParts.h"
#include "EMDemoValues.h"

// Defines the people and addresses the other demo sources share, and seeds the contacts from them.
// A person's position in kEMDemoPeople is their identity: events, messages and a rule refer to it
// by index, and EMDemoContacts pairs it with the same row of kContacts and derives the contact id
// from it. Inserting or reordering entries therefore changes all of these at once.
const char kEMDemoInvestorDomain[] = "northridge-capital.test";
const char kEMDemoPhishingDomain[] = "account-verify-center.test";
const char kEMDemoPop3Address[] = "release-bot@archive.mail.brenlow.app";

const EMDemoPerson kEMDemoWorkOwner = {"林澈",       kEMDemoSender,      "霁屿软件", "桌面研发部",
                                       "系统架构师", "+86 10 5550 0100", ""};
// The owners stand outside the array below, so no contact is made for them.
const EMDemoPerson kEMDemoVipOwner = {"林澈", "lin.che@personal.mail.brenlow.app", "", "", "", "",
                                      ""};

// The domains of entries 3 and 7 are written out and have to match the two domain constants above;
// "rule-vip" looks for the first in the sender.
const EMDemoPerson kEMDemoPeople[kEMDemoContactCount] = {
    {"周明远", "zhou.mingyuan@mail.brenlow.app", "霁屿软件", "桌面研发部", "首席架构师",
     "+86 10 5550 0101", "架构评审发起人，负责协议引擎路线图"},
    {"许安然", "xu.anran@mail.brenlow.app", "霁屿软件", "客户端组", "高级工程师",
     "+86 10 5550 0102", "负责撰写窗口与附件上传"},
    {"梁晓", "liang.xiao@mail.brenlow.app", "霁屿软件", "设计中心", "交互设计师",
     "+86 10 5550 0103", "负责信纸模板与深色主题"},
    {"韩叙", "han.xu@northridge-capital.test", "北岭资本", "投资部", "合伙人", "+86 21 5550 0104",
     "关注企业版私有化部署方案"},
    {"唐亦舟", "tang.yizhou@harbor-advisory.test", "港湾产品咨询", "顾问团队", "产品顾问",
     "+86 755 5550 0105", "季度产品评审外部顾问"},
    {"宋岚", "song.lan@mail.brenlow.app", "霁屿软件", "财务部", "财务总监", "+86 10 5550 0106",
     "负责研发预算与报销审批"},
    {"运维告警中心 (SRE Bot)", "sre-bot@mail.brenlow.app", "霁屿软件", "运维中心", "自动化机器人",
     "+86 10 5550 0107", "每日构建与门禁结果推送"},
    {"Security Alert Center", "security-alert@account-verify-center.test", "Unknown", "Spammer",
     "Automated Bot", "N/A", "冒充邮箱安全中心的钓鱼样本发件人"},
};

namespace {

// What a contact needs beyond the person, matched by index alone.
struct DemoContact {
    const char* group;
    bool vip, white, black;
    const char* color;
};

const DemoContact kContacts[kEMDemoContactCount] = {
    {"研发团队", true, true, false, "#2563EB"},  {"研发团队", true, true, false, "#0EA5E9"},
    {"研发团队", false, true, false, "#EC4899"}, {"核心客户", true, true, false, "#F59E0B"},
    {"公司高管", true, true, false, "#10B981"},  {"公司高管", false, true, false, "#8B5CF6"},
    {"研发团队", false, true, false, "#06B6D4"}, {"外部其它", false, false, true, "#EF4444"},
};

} // namespace

void EMDemoContacts(int64_t base) {
    for (int32_t k = 0; k < kEMDemoContactCount; k++) {
        // One character holds the number: k = 0 gives "ct-1" and k = 7 gives "ct-8". A tenth
        // contact would get ':' instead of a digit.
        char id[8] = {'c', 't', '-', char('1' + k), 0};
        EMContact* c = EMDemoSlot(EMStoreState().contacts, id);
        if (!c) continue;
        const EMDemoPerson& p = kEMDemoPeople[k];
        c->name = EMDemoText(p.name);
        c->email = EMDemoText(p.email);
        c->company = EMDemoText(p.company);
        c->department = EMDemoText(p.department);
        c->title = EMDemoText(p.title);
        c->phone = EMDemoText(p.phone);
        c->notes = EMDemoText(p.notes);
        c->groupName = EMDemoText(kContacts[k].group);
        c->isVip = kContacts[k].vip;
        c->isWhitelisted = kContacts[k].white;
        c->isBlacklisted = kContacts[k].black;
        c->avatarColor = EMDemoText(kContacts[k].color);
        // Runs from 24 down to 3 over the eight contacts; a ninth would get 0.
        c->interactionCount = 24 - 3 * k;
        // Two hours apart: the last contact, k = 7, is 50400 seconds, or 14 hours, before the base
        // time.
        c->lastInteractionSec = base - 7200 * k;
    }
}
