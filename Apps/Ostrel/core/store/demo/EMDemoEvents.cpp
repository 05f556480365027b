// The demo calendar: three confirmed meetings of the demo people.
#include "EMDemoParts.h"
#include "EMDemoValues.h"
#include "EMMailDomain.h"

namespace {

// Fills the calendar from a constant table, taking each record by its fixed id through EMDemoSlot
// and skipping a row that gets no slot. People are stored as codes and turned into addresses
// during the fill, and times are offsets from the base time. It has to run before the demo
// messages, because one of them builds its invitation from "ev-101".
struct DemoEvent {
    const char* id;
    const char* title;
    const char* location;
    const char* description;
    int32_t organizer; // index into the demo people, -1: the "acc-work" owner
    // -9 marks an unused place: {-2, 4, -9} gives the VIP owner and contact 4.
    int32_t attendees[3];
    // Seconds after the base time: 14400 to 19800 starts four hours on and lasts 90 minutes.
    int64_t start, end;
    int32_t reminder;
    const char* rsvp;
    const char* color;
};

const DemoEvent kEvents[] = {
    {"ev-101",
     "霁屿邮件 v1.0 架构评审会",
     "研发中心 3F 松涛会议室 · 线上会议号 918 274 365",
     "评审协议引擎、MIME 写入器与 iCalendar 邀请的分层设计，并确认发版里程碑。",
     0,
     {-1, 1, 2},
     14400,
     19800,
     15,
     "NEEDS-ACTION",
     "#2563EB"},
    {"ev-102",
     "北岭资本企业版合作洽谈",
     "线上视频会议 / 一层前台接待室 B",
     "讨论企业版私有化部署的报价、交付节奏与合作边界。",
     3,
     {-2, 4, -9},
     86400,
     90000,
     30,
     "ACCEPTED",
     "#F59E0B"},
    {"ev-103",
     "Zorva 框架分层规则例行检查",
     "线上语音会议室 2",
     "逐项核对各应用的依赖方向与门禁脚本，记录需要修正的越层引用。",
     -1,
     {0, 1, -9},
     172800,
     175500,
     10,
     "ACCEPTED",
     "#10B981"},
};

// -1: the "acc-work" owner, -2: the "acc-vip" owner, else a contact.
const char* AddressOf(int32_t who) {
    // Codes other than -1 and -2 index the array unchecked, so the caller has to drop the filler
    // -9 first.
    if (who == -1) return kEMDemoWorkOwner.email;
    if (who == -2) return kEMDemoVipOwner.email;
    return kEMDemoPeople[who].email;
}

} // namespace

void EMDemoEvents(int64_t base) {
    for (const DemoEvent& d : kEvents) {
        EMEvent* e = EMDemoSlot(EMStoreState().events, d.id);
        if (!e) continue;
        ZString::Format(e->uid, "%s@%s", d.id, kEMMailDomain);
        e->title = EMDemoText(d.title);
        e->location = EMDemoText(d.location);
        e->description = EMDemoText(d.description);
        e->organizer = EMDemoText(AddressOf(d.organizer));
        for (int32_t who : d.attendees) {
            if (who == -9) continue;
            // The list grows by appending, so it must start empty; the separator goes in front of
            // each address but the first.
            if (!e->attendees.IsEmpty()) e->attendees.AppendCString(", ");
            e->attendees.AppendCString(AddressOf(who));
        }
        e->startSec = base + d.start;
        e->endSec = base + d.end;
        e->reminderMin = d.reminder;
        e->status = EMDemoText("CONFIRMED");
        e->rsvp = EMDemoText(d.rsvp);
        e->color = EMDemoText(d.color);
    }
}
