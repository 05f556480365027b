// The eight demo messages: an architecture thread with an invitation and
// attachments, a partnership letter, a budget approval, a build report, a
// draft and a phishing sample. They have no message file.
#include "EMDemoParts.h"
#include "EMICalendar.h"
#include "EMMailDomain.h"
#include "EMMimeAddress.h"
#include "EMMimeHtml.h"
#include "EMMimeWriter.h"
#include "EMStore.h"
#include "ZBytes.h"
#include "ZSha256.h"

namespace {

// Turns constant rows into stored messages in two steps: Fill sets the members common to all, then
// Extras adds thread headers, an invitation, attachments or spam data to particular numbers.
// Senders and recipients are codes that NameOf and AddressOf resolve. Message-IDs are computed
// from the row number, so a reply can name an earlier message without looking it up. The demo
// events must already be in the store, since the invitation is built from one. The flags are
// single bits, so that one row can combine several.
enum : uint32_t {
    kRead = 1,
    kStarred = 2,
    kPinned = 4,
    kReceipt = 8,
    kDraft = 16,
};

// Who: -1 the "acc-work" owner, -2 the "acc-vip" owner, -3 the "acc-pop3"
// mailbox, else a contact. Lists end at -9.
struct DemoMessage {
    // Gives the record id ("msg-1001") and the Message-ID, and selects the branch in Extras. The
    // uid is written out separately, so both need changing together.
    int32_t number;
    const char* accountId;
    const char* folderId;
    const char* uid;
    const char* threadId;
    // Seconds before the base time: 21600 dates the message six hours back.
    int64_t ago;
    int32_t priority;
    uint32_t flags;
    int64_t todoDue; // after the base time; 0: no todo
    // Stored as given; it is not computed from the text or the attachments.
    uint64_t size;
    const char* tags;
    const char* domain; // of the Message-ID; null: the mail domain
    int32_t from;
    // Holds at most three codes, as the -9 that ends the list needs a place too.
    int32_t to[4];
    int32_t cc[2];
    const char* subject; // null: "Re: " and the first message's subject
    const char* text;
    const char* todoNote;
    const char* stickyNote;
};

const char kArchSubject[] = "【架构提案】霁屿邮件协议引擎与 MIME 写入器分层方案";

const DemoMessage kMessages[] = {
    {1001,
     "acc-work",
     "INBOX",
     "imap-uid-1001",
     "thr-arch-v1",
     21600,
     1,
     kRead | kStarred,
     0,
     4280,
     "tag-arch|tag-urgent",
     nullptr,
     0,
     {-1, 1, -9},
     {2, -9},
     kArchSubject,
     "各位好：\nIMAP、POP3、SMTP 三套协议引擎与 SASL 认证均已集成完毕，联调通过。\n"
     "请确认 MIME 写入器是否已经就绪，我们计划本周进入整体评审。\n周明远",
     "",
     ""},
    {1002,
     "acc-work",
     "SENT",
     "imap-uid-1002",
     "thr-arch-v1",
     10800,
     1,
     kRead,
     0,
     3890,
     "tag-arch",
     nullptr,
     -1,
     {0, 1, -9},
     {-9, -9},
     nullptr,
     "明远好：\nMIME 写入器已支持 RFC 2047 编码标题与 iCalendar 会议邀请。\n"
     "撰写窗口可用：分别发送、信纸模板、签名、已读回执与定时发送。\n林澈",
     "",
     ""},
    {1003,
     "acc-work",
     "INBOX",
     "imap-uid-1003",
     "thr-arch-v1",
     1800,
     1,
     kStarred | kPinned | kReceipt,
     14400,
     12840,
     "tag-arch|tag-urgent|tag-meeting",
     nullptr,
     0,
     {-1, 1, -9},
     {2, -9},
     nullptr,
     "收到，谢谢！\n附上架构白皮书与协议清单，并发出今天下午评审会的会议邀请，请查收。\n周明远",
     "会前确认架构白皮书 PDF 附件与 ICS 会议邀请回执",
     "下午评审会前准备好演示环境，先跑一遍同步与发送流程。"},
    {1004,
     "acc-vip",
     "INBOX",
     "imap-uid-1004",
     "thr-vc-coop",
     5400,
     1,
     kStarred,
     86400,
     5120,
     "tag-vip|tag-urgent",
     kEMDemoInvestorDomain,
     3,
     {-2, -9},
     {-9, -9},
     "【合作意向】关于霁屿邮件企业版私有化部署的合作意向书",
     "林先生您好：\n我们对霁屿邮件企业版的私有化部署很感兴趣，附上合作意向要点，\n"
     "希望明天上午电话会前收到部署方案与报价。\n韩叙",
     "准备企业版私有化部署报价单并使用【分别发送】通知各位合伙人",
     "VIP 投资人重点邮件：需在明天上午电话会前回复部署方案。"},
    {1005,
     "acc-work",
     "INBOX",
     "imap-uid-1005",
     "thr-finance-q4",
     10800,
     3,
     kRead,
     172800,
     6340,
     "tag-finance",
     nullptr,
     5,
     {-1, -9},
     {-9, -9},
     "【财务审批】2026 Q4 研发集群与邮件网关服务器预算确认单",
     "林澈好：\n附件为 Q4 研发集群与邮件网关服务器预算明细，请核对后回复确认。\n宋岚",
     "核对 Q4 算力与存储服务器采购明细表",
     ""},
    {1006,
     "acc-pop3",
     "INBOX",
     "pop3-uidl-1006",
     "thr-sre-ci",
     18000,
     3,
     kRead,
     0,
     3120,
     "tag-release",
     nullptr,
     6,
     {-3, -9},
     {-9, -9},
     "[CI PASS] 霁屿软件全仓 26 款应用分层门禁与单元测试 100% 通过日报",
     "构建分支：release/1.0\n分层门禁检查：通过\n单元测试套件：全部通过 (100%)\n— SRE Bot",
     "",
     ""},
    {1007,
     "acc-work",
     "DRAFTS",
     "draft-1007",
     "thr-draft-release",
     900,
     3,
     kRead | kDraft,
     0,
     2450,
     "tag-release",
     nullptr,
     -1,
     {0, 1, 2, -9},
     {-9, -9},
     "【发版预演】霁屿邮件 (Ostrel) v1.0 正式版发布通告 (草稿)",
     "各位：\n霁屿邮件 v1.0 正式版计划下周发布，主要功能包括三协议收发、会议邀请与信纸模板。\n"
     "请在周五前补充各自模块的发布说明。\n林澈",
     "",
     ""},
    {1008,
     "acc-vip",
     "SPAM",
     "imap-uid-1008",
     "thr-spam-1008",
     28800,
     5,
     kRead,
     0,
     2190,
     "",
     kEMDemoPhishingDomain,
     7,
     {-2, -9},
     {-9, -9},
     "【紧急通知】您的邮箱账号异常，请立即验证密码以免停用",
     "尊敬的用户：\n系统检测到您的邮箱账号存在异常登录，请在 24 小时内点击链接验证密码，"
     "否则账号将被停用。",
     "",
     ""},
};

// Has to know the same codes as AddressOf, since the two are paired for every sender and
// recipient. Any other value indexes the contacts unchecked, so -9 must not get here.
const char* NameOf(int32_t who) {
    if (who == -1) return kEMDemoWorkOwner.name;
    if (who == -2) return kEMDemoVipOwner.name;
    if (who == -3) return "霁屿发布归档中心";
    return kEMDemoPeople[who].name;
}

// Takes -3 as well, which the function of the same name for the events does not.
const char* AddressOf(int32_t who) {
    if (who == -1) return kEMDemoWorkOwner.email;
    if (who == -2) return kEMDemoVipOwner.email;
    if (who == -3) return kEMDemoPop3Address;
    return kEMDemoPeople[who].email;
}

// The array length is deduced, so the four-place To and the two-place Cc share this code. A list
// that starts with -9 gives an empty string.
template <size_t N>
ZString AddressList(const int32_t (&who)[N]) {
    ZString out;
    for (int32_t w : who) {
        // Stopping here matters, not just skipping: {-1, 1, -9} in a four-place array has 0 in its
        // last place, which would otherwise add contact 0.
        if (w == -9) break;
        if (!out.IsEmpty()) out.AppendCString(", ");
        out.Append(EMMime::FormatAddress(NameOf(w), AddressOf(w)));
    }
    return out;
}

// Number 1001 with a null domain gives "<20261107.1001@" followed by the mail domain and ">". The
// base time plays no part, so provisioning again yields the same ids and the thread links still
// hold.
void MessageIdOf(ZString& out, int32_t number, const char* domain) {
    ZString::Format(out, "<20261107.%d@%s>", number, domain ? domain : kEMMailDomain);
}

// Takes the next free place and raises the count, so attachments keep the order of the calls. The
// data must be text ending in a zero byte, because its length is measured with StrLen.
void Attach(EMMessage& m, const char* id, const char* name, const char* type, const char* data) {
    EMAttachment& a = m.attachments[m.attachmentCount++];
    a.id = EMDemoText(id);
    a.fileName = EMDemoText(name);
    a.mimeType = EMDemoText(type);
    ZBytes bytes = ZBytes::FromData(data, uint32_t(ZString::StrLen(data)));
    // The size of the raw content, not of the Base64 text, which is about a third longer.
    a.sizeBytes = uint64_t(bytes.Size());
    a.dataBase64 = bytes.ToBase64();
    uint8_t digest[32];
    ZSha256::Hash(bytes.Data(), bytes.Size(), digest);
    static const char kHex[] = "0123456789abcdef";
    char hex[64];
    for (int32_t i = 0; i < 32; i++) {
        // The high half of the byte comes first: 0xA7 gives 'a', then '7'. The 32 bytes fill all
        // 64 places with no terminator, which is why the length is passed to FromData.
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 15];
    }
    a.sha256 = ZString::FromData(hex, 64);
}

void Fill(EMMessage& m, const DemoMessage& d, int64_t base) {
    m.accountId = EMDemoText(d.accountId);
    m.folderId = EMDemoText(d.folderId);
    m.uid = EMDemoText(d.uid);
    m.threadId = EMDemoText(d.threadId);
    // The bodies are set right here, and there is no file from which they could be loaded later.
    m.bodyLoaded = true;
    MessageIdOf(m.messageId, d.number, d.domain);
    m.fromName = EMDemoText(NameOf(d.from));
    m.fromAddr = EMDemoText(AddressOf(d.from));
    m.toList = AddressList(d.to);
    m.ccList = AddressList(d.cc);
    if (d.subject) {
        m.subject = EMDemoText(d.subject);
    } else {
        m.subject = EMDemoText("Re: ");
        m.subject.AppendCString(kArchSubject);
    }
    m.textBody = EMDemoText(d.text);
    // Each form is derived from the one before: plain text to HTML, HTML to sanitised HTML. A
    // later change to htmlBody therefore needs a new sanitising pass.
    m.htmlBody = EMMime::TextToHtml(d.text);
    m.sanitizedHtml = EMMime::SanitizeHtml(m.htmlBody.CStr(), true, nullptr);
    m.snippet = m.textBody;
    // The snippet is the whole text on one line; nothing here shortens it.
    m.snippet.ReplaceChar('\n', ' ');
    m.dateSec = base - d.ago;
    m.sizeBytes = d.size;
    m.priority = d.priority;
    // Message 1003 has kStarred | kPinned | kReceipt, which is 14; 14 & kRead is 0, so it is left
    // unread.
    m.isRead = d.flags & kRead;
    m.isStarred = d.flags & kStarred;
    m.isPinned = d.flags & kPinned;
    m.requestReadReceipt = d.flags & kReceipt;
    m.isDraft = d.flags & kDraft;
    m.isTodo = d.todoDue != 0;
    m.todoDueSec = d.todoDue ? base + d.todoDue : 0;
    m.todoNote = EMDemoText(d.todoNote);
    m.stickyNote = EMDemoText(d.stickyNote);
    m.tags = EMDemoText(d.tags);
}

// The thread's headers and the extras some messages carry.
void Extras(EMMessage& m, const DemoMessage& d) {
    // Recomputed from the numbers with a null domain, which matches because rows 1001 and 1002
    // have no domain of their own. Giving either row one would break the links of its replies.
    ZString first, second;
    MessageIdOf(first, 1001, nullptr);
    MessageIdOf(second, 1002, nullptr);
    if (d.number == 1002) {
        m.inReplyTo = first;
        m.references = first;
    } else if (d.number == 1003) {
        m.inReplyTo = second;
        // References lists the whole chain, oldest first, while In-Reply-To names only the message
        // directly answered.
        ZString::Format(m.references, "%s %s", first.CStr(), second.CStr());
        // If the event got no slot, the message goes without an invitation but still receives its
        // attachments.
        int32_t ev = EMStoreFindId(EMStoreState().events, "ev-101");
        if (ev >= 0) {
            m.hasCalendarInvite = true;
            m.calendarEventId = EMDemoText("ev-101");
            EMMime::BuildICalendar(m.icsRaw, EMStoreState().events.items[ev], "REQUEST");
        }
        Attach(m, "att-1003-1", "Ostrel_v1.0_Architecture_Whitepaper.md", "text/markdown",
               "# Ostrel v1.0 架构白皮书\n\n## 分层\n- Zorva 基础层\n- 网络与 TLS\n"
               "- 协议引擎 (IMAP / POP3 / SMTP)\n- 邮件存储\n- 桌面外壳\n");
        Attach(m, "att-1003-2", "protocol_checklist.json", "application/json",
               "{\n  \"app\": \"Ostrel\",\n  \"protocols\": [\"IMAP4rev1\", \"POP3\", \"SMTP\"],\n"
               "  \"sasl\": [\"PLAIN\", \"LOGIN\", \"CRAM-MD5\", \"SCRAM-SHA-256\", "
               "\"XOAUTH2\"]\n}\n");
    } else if (d.number == 1005) {
        Attach(m, "att-1005-1", "Q4_Infra_Budget_2026.csv", "text/csv",
               "item,quantity,amount_cny\n研发集群计算节点,12,960000\n邮件网关服务器,4,180000\n");
    } else if (d.number == 1008) {
        ZString::Format(m.rawHeaders,
                        "Authentication-Results: mx.%s; spf=fail smtp.mailfrom=%s; dkim=none; "
                        "dmarc=quarantine header.from=%s\r\n",
                        kEMMailDomain, kEMDemoPhishingDomain, kEMDemoPhishingDomain);
        ZString::Format(m.htmlBody,
                        "%s<img src=\"https://track.%s/pixel.gif\" width=\"1\" height=\"1\">",
                        m.htmlBody.CStr(), kEMDemoPhishingDomain);
        // Fill sanitised the body before the image was added, so the sanitised form has to be made
        // again from the longer one.
        m.sanitizedHtml = EMMime::SanitizeHtml(m.htmlBody.CStr(), true, nullptr);
        // Comes last, when the message already has its headers and final bodies.
        EMMessage::ComputeSpamScore(&m, false, true);
    }
}

} // namespace

void EMDemoMessages(int64_t base) {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    // Room for eight more is an upper bound: on a second run the ids are already there.
    messages.Reserve(messages.count + int32_t(sizeof kMessages / sizeof kMessages[0]));
    for (const DemoMessage& d : kMessages) {
        ZString name;
        ZString::Format(name, "msg-%d", d.number);
        EMMessage* m = EMDemoSlot(messages, name.CStr());
        if (!m) continue;
        // Fill has to come first: it assigns both HTML bodies outright and would undo what Extras
        // does to message 1008.
        Fill(*m, d, base);
        Extras(*m, d);
    }
}
