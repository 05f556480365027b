/*
 * Runs four checks in order and writes them as one JSON report. A demo account and a diagnostic
 * message are built first; the SMTP check sends the message and fills eml, and the IMAP and POP3
 * checks then sync an account seeded with those same bytes. Each mail job's trace supplies the
 * summary and transcript of its check. One account object serves all the checks, switched from
 * IMAP to POP3 between the two syncs.
 */
#include "EMProtocolDiagnostics.h"

#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMDiagnosticsReport.h"
#include "EMMessage.h"
#include "EMMimeHtml.h"
#include "EMProtoTrace.h"
#include "EMSaslVerification.h"
#include "EMSendJob.h"
#include "EMSyncJob.h"
#include "ZBytes.h"
#include "ZTime.h"

namespace {

constexpr char kSubject[] = "Ostrel 全协议栈诊断信 (RFC 5322 + MIME + Dot-Stuffing)";
// The second line starts with a period, which SMTP sends doubled: ".x" travels as "..x".
constexpr char kBody[] = "第一行正文\r\n.这一行以句点开头，用于验证 RFC 5321 §4.5.2 "
                         "Dot-Stuffing 透明性。\r\n第三行结束。";
// The line that only arrives whole when both sides of the stuffing work.
constexpr char kDotLine[] = ".这一行以句点开头";
// More slots than the one message expected, so a surplus message shows up in the count and fails
// the check.
constexpr int32_t kSlots = 4;

// The trace's summary and transcript, or the error when the job failed
// before it had a trace.
void TakeTrace(EMDiagnosticCheck& check, const EMProtoTrace& trace, const ZString& error) {
    check.summary = trace.summary.IsEmpty() ? error : trace.summary;
    check.transcript = trace.transcript;
}

void BuildAccount(EMAccount& a, const char* accountId) {
    a.id.AssignCString(accountId && accountId[0] ? accountId : "acc-work");
    a.email.AssignCString(kEMDemoSender);
    a.username.AssignCString(kEMDemoSender);
    a.displayName.AssignCString(kEMDemoPersonName);
    a.passwordOrToken.AssignCString(kEMDiagnosticsPassword);
    a.recvProto = kEMRecvImap;
    a.recvHost.AssignCString(kEMDemoImapHost);
    a.recvPort = 993;
    a.recvSecurity = kEMSecurityTls;
    a.smtpHost.AssignCString(kEMDemoSmtpHost);
    a.smtpPort = 465;
    a.smtpSecurity = kEMSecurityTls;
}

void BuildMessage(EMMessage& m, const EMAccount& account) {
    m.fromName.AssignCString("霁屿邮件协议自检");
    m.fromAddr = account.email;
    ZString::Format(m.toList, "%s <%s>", kEMDiagnosticsMailboxName, kEMDiagnosticsMailbox);
    m.subject.AssignCString(kSubject);
    m.textBody.AssignCString(kBody);
    m.htmlBody = EMMime::TextToHtml(kBody);
    m.dateSec = ZTime::NowMs() / 1000;
}

void SendCheck(const EMAccount& account, ZBytes* eml, EMDiagnosticCheck& check) {
    EMMessage message;
    BuildMessage(message, account);
    EMProtoTrace trace;
    ZString error;
    check.ok = EMProtocol::SendMail(account, message, eml, &trace, &error);
    TakeTrace(check, trace, error);
}

// One sync seeded with the sent message; *found the one message it brought.
bool SyncCheck(const EMAccount& account, const ZBytes& eml, EMDiagnosticCheck& check,
               EMMessage* found) {
    EMMessage messages[kSlots];
    EMProtoTrace trace;
    ZString error;
    int32_t count = 0;
    bool ok = EMProtocol::SyncAccount(account, &eml, false, messages, kSlots, &count, &trace,
                                      &error, nullptr, 0, nullptr, nullptr);
    TakeTrace(check, trace, error);
    // *found is written only after exactly one message arrived; a count of 0 or 2 fails even when
    // the job itself succeeded.
    if (!ok || count != 1) return false;
    *found = messages[0];
    return true;
}

} // namespace

namespace EMProtocol {

void RunFullProtocolDiagnosticsJson(ZString& out, const char* accountId) {
    int64_t start = ZTime::NowMs();
    EMAccount account; // its destructor wipes the password copy
    BuildAccount(account, accountId);
    // The array order is the report order, which EMWriteDiagnosticsReport matches to its protocol
    // names by index.
    EMDiagnosticCheck checks[4];
    EMDiagnosticCheck& sasl = checks[0];
    EMDiagnosticCheck& smtp = checks[1];
    EMDiagnosticCheck& imap = checks[2];
    EMDiagnosticCheck& pop3 = checks[3];
    sasl.ok = VerifySaslMechanisms(account.username.CStr(), account.passwordOrToken.CStr(),
                                   &sasl.transcript);
    ZBytes eml;
    // Must run before the two syncs, since eml is what they are seeded with.
    SendCheck(account, &eml, smtp);

    EMMessage found;
    imap.ok =
        SyncCheck(account, eml, imap, &found) && found.subject == ZString::FromCString(kSubject);
    // Only the receive side changes; the SMTP settings and the password stay as built.
    account.recvProto = kEMRecvPop3;
    account.recvHost.AssignCString(kEMDemoPop3Host);
    account.recvPort = 995;
    // found may still hold the IMAP message here; the && reads it only after SyncCheck has
    // replaced it.
    pop3.ok = SyncCheck(account, eml, pop3, &found) && found.textBody.Find(kDotLine) >= 0;

    EMWriteDiagnosticsReport(out, ZTime::NowMs() - start, checks);
}

} // namespace EMProtocol
