// The SMTP conversation of a real send: connect (STARTTLS with one TLS 1.2
// retry on a new connection), EHLO, authentication, the envelope, the body
// dot-stuffed once, QUIT. Every command is logged before it is written.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobTexts.h"
#include "EMProtocolText.h"
#include "EMSendJob.h"
#include "EMSmtpSession.h"
#include "ZSMTPClient.h"

namespace {

constexpr char kHeloName[] = "ostrel.client";

bool Ehlo(EMSmtpSession& s, const char* failText) {
    ZBytes ehlo = ZSMTPClient::BuildEhlo(kHeloName);
    if (!s.Round(ehlo, nullptr, kEMSmtpReplyTimeoutMs) || s.Code() != 250) return s.Fail(failText);
    return true;
}

// One STARTTLS attempt on a new connection; attempt 1 asks for TLS 1.2.
// *retry only for an upgrade that TLS 1.2 may fix.
bool StartTlsAttempt(EMSmtpSession& s, const char* host, uint16_t port, int32_t attempt,
                     bool* retry) {
    *retry = false;
    EMSendJobContext& c = s.Context();
    s.Pending().Clear();
    if (!s.Channel().ConnectPlain(*c.frame.account, host, port, c.transcript, &c.frame.error))
        return false;
    if (!s.Read(kEMSmtpReplyTimeoutMs) || s.Code() != 220)
        return s.Fail(kEMTextSmtpStartTlsGreeting);
    if (!Ehlo(s, kEMTextSmtpEhloFailed)) return false;
    ZBytes starttls = ZSMTPClient::BuildCommand("STARTTLS", nullptr);
    if (!s.Round(starttls, nullptr, kEMSmtpReplyTimeoutMs) || s.Code() != 220)
        return s.Fail(kEMTextSmtpStartTlsRefused);
    uint32_t held = uint32_t(s.Pending().Size());
    s.Pending().SecureRelease();
    return EMProtocol::UpgradeAttempt(s.Channel(), *c.frame.account, host, port, attempt, held,
                                      "STARTTLS", c.transcript, &c.frame.error, retry) &&
           Ehlo(s, kEMTextSmtpEhloAfterTls);
}

bool Connect(EMSmtpSession& s) {
    EMSendJobContext& c = s.Context();
    const EMAccount& account = *c.frame.account;
    const char* host = account.smtpHost.CStr();
    uint16_t port = EMProtocol::SmtpPort(account);
    if (account.smtpSecurity == kEMSecurityStartTls) {
        bool retry = false;
        if (StartTlsAttempt(s, host, port, 0, &retry)) return true;
        return retry && StartTlsAttempt(s, host, port, 1, &retry);
    }
    bool plain = account.smtpSecurity == kEMSecurityPlain;
    bool connected =
        plain ? s.Channel().ConnectPlain(account, host, port, c.transcript, &c.frame.error)
              : s.Channel().ConnectTls(account, host, port, c.transcript, &c.frame.error);
    if (!connected) return false;
    if (!s.Read(kEMSmtpReplyTimeoutMs) || s.Code() != 220) return s.Fail(kEMTextSmtpGreeting);
    return Ehlo(s, kEMTextSmtpEhloFailed);
}

bool Envelope(EMSmtpSession& s) {
    EMSendJobContext& c = s.Context();
    ZBytes mail = ZSMTPClient::BuildMailFrom(c.sender.CStr());
    if (!s.Round(mail, nullptr, kEMSmtpReplyTimeoutMs) || s.Code() != 250)
        return s.Fail(kEMTextSmtpMailFrom);
    for (int32_t i = 0; i < c.recipientCount; i++) {
        ZBytes rcpt = ZSMTPClient::BuildRcptTo(c.recipients[i].CStr());
        if (s.Round(rcpt, nullptr, kEMSmtpReplyTimeoutMs) && (s.Code() == 250 || s.Code() == 251))
            continue;
        ZString lead;
        ZString::Format(lead, kEMTextSmtpRecipient, c.recipients[i].CStr());
        return s.Fail(lead.CStr());
    }
    return true;
}

bool Data(EMSmtpSession& s) {
    EMSendJobContext& c = s.Context();
    ZBytes data = ZSMTPClient::BuildData();
    if (!s.Round(data, nullptr, kEMSmtpReplyTimeoutMs) || s.Code() != 354)
        return s.Fail(kEMTextSmtpData);
    ZBytes body = ZSMTPClient::BuildBody(c.eml.Data(), c.eml.Size());
    EMProtocol::AppendFormat(c.transcript, "C: [MIME EML Payload %u bytes + CRLF.CRLF]\n",
                             unsigned(body.Size()));
    bool written = !body.IsNull() && s.Channel().WriteAll(body);
    body.Clear();
    if (!written || !s.Read(kEMSmtpBodyTimeoutMs) || s.Code() != 250)
        return s.Fail(kEMTextSmtpBody);
    return true;
}

} // namespace

void EMProtocol::SendCoroutine(EMJobContext* frame) {
    EMSendJobContext& context = *static_cast<EMSendJobContext*>(frame->job);
    EMSmtpSession s(context);
    if (!Connect(s) || !EMSmtpAuthenticate(s) || !Envelope(s) || !Data(s)) return;
    ZBytes quit = ZSMTPClient::BuildQuit();
    s.Round(quit, nullptr, kEMSmtpQuitTimeoutMs);
    s.Channel().Close();
    frame->ok = true;
}
