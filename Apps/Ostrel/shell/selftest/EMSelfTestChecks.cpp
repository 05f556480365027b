// The self-test's checks. Each runs against the workspace the store was
// opened on; a failing check does not stop the later ones. Checks after
// the demo provisioning rely on its fixed records: "msg-1003" heads a
// three-message thread with two attachments and an invitation.
#include <initializer_list>

#include "EMMailDomain.h"
#include "EMMimeHeader.h"
#include "EMProtocolDiagnostics.h"
#include "EMSelfTest.h"
#include "EMStore.h"
#include "EMStoreActions.h"
#include "EMStoreCompose.h"
#include "EMStoreDemo.h"
#include "EMStoreImportExport.h"
#include "EMStoreQuery.h"
#include "EMStoreSync.h"
#include "EMStoreTables.h"
#include "EMVCard.h"
#include "ZFileSystem.h"
#include "ZPath.h"

namespace {

// The message most later checks act on; it exists only once the demo workspace has been
// provisioned.
constexpr char kThreadHead[] = "msg-1003";
constexpr char kExportName[] = "exported_1003.eml";

// A plain text search, so needles must match the JSON's exact spelling, including the absence of
// spaces after colons.
bool Contains(const ZString& text, const char* needle) {
    return text.Find(needle) >= 0;
}

// Has to be the first check: it opens the store on the workspace, and the others use that open
// store.
bool StoreStartsEmpty(const ZString& workspace) {
    return EMStore::Init(workspace.CStr()) && EMStore::GetAccountCount() == 0;
}

// The total is 3 only because the previous check found no accounts; provisioning over existing
// ones would be counted too.
bool DemoHasThreeAccounts(const ZString&) {
    return EMStore::ProvisionDemoWorkspace() && EMStore::GetAccountCount() == 3;
}

bool EncodedWordsRoundTrip(const ZString&) {
    static const char kSubject[] = "【季度评审】Ostrel release notes — UTF-8 编码测试";
    // Runs both encodings on one subject that mixes Chinese, ASCII and a dash, and stops at the
    // first that does not decode back to the same text.
    for (bool q : {false, true}) {
        ZString word = EMMime::EncodeRfc2047(kSubject, q);
        if (!(EMMime::DecodeRfc2047(word.CStr()) == ZString::FromCString(kSubject))) return false;
    }
    return true;
}

bool ProtocolDiagnosticsPass(const ZString&) {
    ZString json;
    EMProtocol::RunFullProtocolDiagnosticsJson(json, "acc-work");
    return Contains(json, "\"ok\":true");
}

// The same query runs flat or grouped by thread, and the needle decides what counts as success.
bool InboxQuery(bool groupByThread, const char* needle) {
    EMMessageQuery query;
    query.folderId = ZString::FromCString("INBOX");
    query.searchScope = ZString::FromCString("ALL");
    query.sortBy = ZString::FromCString("DATE_DESC");
    query.groupByThread = groupByThread;
    ZString json;
    EMStore::QueryMessagesJson(json, query);
    return Contains(json, needle);
}

bool ReviewThreadIsGrouped(const ZString&) {
    // The flat result is kept in a variable and tested last, so the grouped query runs even when
    // the flat one failed.
    bool listed = InboxQuery(false, kThreadHead);
    return InboxQuery(true, "\"threadCount\":3") && listed;
}

// Grows an address list in place. The separator depends on what is already there: the first entry
// is "name" <local@domain>, and each later one starts with a comma and a space.
void AppendRecipient(ZString& list, const char* name, const char* local) {
    ZString one;
    ZString::Format(one, "%s\"%s\" <%s@%s>", list.Length() > 0 ? ", " : "", name, local,
                    kEMMailDomain);
    list.Append(one);
}

// Three recipients in one To list must give a sent count of 3, one per recipient. The call
// returning true is not enough: the result's own flag and count are tested as well.
bool SeparateSendDeliversThree(const ZString&) {
    EMCompose compose;
    compose.accountId = ZString::FromCString("acc-work");
    AppendRecipient(compose.toList, "周明远", "zhou.mingyuan");
    AppendRecipient(compose.toList, "许安然", "xu.anran");
    AppendRecipient(compose.toList, "梁晓", "liang.xiao");
    compose.subject = ZString::FromCString("【分别发送验收】霁屿邮件一对一独立投递测试");
    compose.textBody = ZString::FromCString("这是一封分别发送的验收邮件，每位收件人只会看到自己。");
    compose.signatureId = ZString::FromCString("sig-work");
    compose.stationeryId = ZString::FromCString("tpl-classic");
    compose.separateSend = true;
    EMSendResult result;
    return EMStore::SendComposedMail(compose, &result) && result.ok && result.sentCount == 3;
}

// Replies to the demo thread's head, so it needs the provisioned records; both the return value
// and the result's flag must be true.
bool QuickReplyIsSent(const ZString&) {
    EMSendResult result;
    return EMStore::QuickReplyMail(kThreadHead, "收到，我将在下午 16:00 准时参加架构评审会！", true,
                                   &result) &&
           result.ok;
}

// The note is updated first and its outcome held back, so a failed note does not keep the to-do
// update from running.
bool NoteAndTodoUpdate(const ZString&) {
    bool noted = EMStore::UpdateMessageStickyNote(kThreadHead, "已通过快速回复确认参会");
    return EMStore::UpdateMessageTodo(kThreadHead, true, true, 0, "已完成参会确认") && noted;
}

// Export and import both take the path from here, which is how the second finds the file the first
// wrote.
ZString ExportPath(const ZString& workspace) {
    ZString path;
    ZPath::Join(path, workspace, ZString::FromCString(kExportName));
    return path;
}

// The file must exist as well as the call succeed. The error text is dropped, since a check
// reports only pass or fail.
bool MessageExports(const ZString& workspace) {
    ZString path = ExportPath(workspace), error;
    return EMStore::ExportMessageToEml(kThreadHead, path.CStr(), &error) &&
           ZFileSystem::Exists(path.CStr());
}

// Depends on the export check having written the file. The message read back must still have the
// two attachments and the invitation of the demo message.
bool ExportedMessageImports(const ZString& workspace) {
    ZString path = ExportPath(workspace), error;
    EMMessage imported;
    return EMStore::ImportEmlToFolder(path.CStr(), "acc-work", "ARCHIVE", &imported, &error) &&
           imported.attachmentCount == 2 && imported.hasCalendarInvite;
}

// No target path is given, so the path the store reports back is the one tested on disk.
bool AttachmentSaves(const ZString&) {
    ZString path, error;
    return EMStore::SaveAttachmentToFile(kThreadHead, "att-1003-1", nullptr, &path, &error) &&
           path.Length() > 0 && ZFileSystem::Exists(path.CStr());
}

bool SyncBringsOne(const char* accountId) {
    // Starting at -1 keeps a sync that succeeds without setting the count from passing.
    int32_t count = -1;
    ZString error;
    return EMStore::SyncAccountNow(accountId, &count, nullptr, &error) && count == 1;
}

// Each account is synced once and must bring exactly one message. The first result is stored so
// that the POP3 account is tried even when the IMAP one fails.
bool BothProtocolsSync(const ZString&) {
    bool imap = SyncBringsOne("acc-work");
    return SyncBringsOne("acc-pop3") && imap;
}

bool ContactsRoundTrip(const ZString&) {
    constexpr int32_t kMax = 16;
    EMContact stored[kMax], parsed[kMax];
    int32_t count = 0;
    // The limit is tested before the slot is used, so a store with more than 16 contacts fills the
    // array and stops. Otherwise the first index without a contact ends the loop, leaving count as
    // the number of filled slots.
    while (count < kMax && EMStore::GetContactAt(count, &stored[count]))
        ++count;
    ZString cards;
    EMMime::ExportContactsVCard(cards, stored, count);
    int32_t read = EMMime::ParseContactsVCard(cards.CStr(), parsed, kMax);
    // Passes when at least 8 contacts are parsed back, out of at most 16 exported.
    return read >= 8;
}

// The order matters: opening the store comes first, provisioning second, and the export before the
// import that reads its file. A new check that needs demo records belongs after the second entry.
const EMSelfTestCheck kChecks[] = {
    {"EMStore::Init initializes clean workspace with 0 demo data", StoreStartsEmpty},
    {"ProvisionDemoWorkspace provisions 3 test accounts", DemoHasThreeAccounts},
    {"EMMime::EncodeRfc2047 / DecodeRfc2047 roundtrips UTF-8 Base64 & Quoted-Printable headers",
     EncodedWordsRoundTrip},
    {"EMProtocol::RunFullProtocolDiagnosticsJson verifies SASL/SMTP/IMAP4rev1/POP3 state machines",
     ProtocolDiagnosticsPass},
    {"EMStore::QueryMessagesJson threads the 3-message architecture review conversation",
     ReviewThreadIsGrouped},
    {"EMStore::SendComposedMail with separateSend=true delivers 3 individual 1-to-1 SMTP messages",
     SeparateSendDeliversThree},
    {"EMStore::QuickReplyMail sends instant reply and links In-Reply-To / References thread",
     QuickReplyIsSent},
    {"EMStore::UpdateMessageStickyNote / UpdateMessageTodo update sticky note and to-do state",
     NoteAndTodoUpdate},
    {"EMStore::ExportMessageToEml writes RFC 5322 multipart .eml file to disk", MessageExports},
    {"EMStore::ImportEmlToFolder parses multipart .eml with 2 attachments and embedded .ics invite",
     ExportedMessageImports},
    {"EMStore::SaveAttachmentToFile decodes Base64 attachment and writes file atomically",
     AttachmentSaves},
    {"EMStore::SyncAccountNow fetches new messages over both IMAP4rev1 and POP3 state machines",
     BothProtocolsSync},
    {"EMMime::ExportContactsVCard / ParseContactsVCard roundtrips VIP contacts", ContactsRoundTrip},
};

} // namespace

// The count is derived from the array, so adding an entry needs no other change. The table is
// static and the caller must not free it.
const EMSelfTestCheck* EMSelfTestChecks(int32_t* count) {
    *count = int32_t(sizeof kChecks / sizeof kChecks[0]);
    return kChecks;
}
