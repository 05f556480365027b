// The SMTP conversation of a real send: connect (STARTTLS with one TLS 1.2
// retry on a new connection), EHLO, authentication, the envelope, the body
// dot-stuffed once, QUIT. Every command is logged before it is written.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobTexts.h"
#include "EMJobTimeouts.h"
#include "EMProtocolText.h"
#include "EMSendJob.h"
#include "EMSmtpSession.h"
#include "ZAscii.h"
#include "ZSMTPClient.h"

#include <cstdlib>

namespace {

constexpr char kHeloName[] = "ostrel.client";

// The SIZE line of the EHLO reply (RFC 1870): whether there is one, and
// its limit (0: none given); and whether SMTPUTF8 (RFC 6531) is offered.
void ReadExtensions(EMSmtpSession& s) {
    EMSendJobContext& c = s.Context();
    c.sizeAdvertised = false;
    c.sizeLimit = 0;
    c.smtpUtf8 = false;
    for (int32_t i = 0; i < s.LineCount(); i++) {
        const char* text = s.Lines()[i].CStr();
        int32_t length = s.Lines()[i].Length();
        if (ZAscii::EqualNoCase(text, length, "SMTPUTF8", 8)) c.smtpUtf8 = true;
        if (!ZAscii::StartsWithNoCase(text, length, "SIZE") || (text[4] != 0 && text[4] != ' '))
            continue;
        c.sizeAdvertised = true;
        if (text[4] == ' ') c.sizeLimit = strtoull(text + 5, nullptr, 10);
    }
}

bool Ehlo(EMSmtpSession& s, const char* failText) {
    ZBytes ehlo = ZSMTPClient::BuildEhlo(kHeloName);
    if (!s.Round(ehlo, nullptr, kEMSmtpReplyTimeoutMs) || s.Code() != 250) return s.Fail(failText);
    ReadExtensions(s);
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
    if (!s.Read(EMProtocol::JobTimeouts().smtpGreetingMs) || s.Code() != 220)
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
    if (!s.Read(EMProtocol::JobTimeouts().smtpGreetingMs) || s.Code() != 220)
        return s.Fail(kEMTextSmtpGreeting);
    return Ehlo(s, kEMTextSmtpEhloFailed);
}

// A message larger than the server's SIZE limit is refused before the
// envelope: the server would only say so after the whole upload.
bool FitsSizeLimit(EMSmtpSession& s) {
    EMSendJobContext& c = s.Context();
    uint64_t size = uint64_t(c.eml.Size());
    if (!c.sizeAdvertised || c.sizeLimit == 0 || size <= c.sizeLimit) return true;
    s.Channel().Close();
    ZString::Format(c.frame.error, kEMTextSmtpTooLarge, (unsigned long long)size,
                    (unsigned long long)c.sizeLimit);
    return false;
}

bool IsAscii(const uint8_t* bytes, int64_t length) {
    for (int64_t i = 0; i < length; i++)
        if (bytes[i] >= 0x80) return false;
    return true;
}

bool IsAscii(const ZString& text) {
    return IsAscii(reinterpret_cast<const uint8_t*>(text.CStr()), text.Length());
}

bool HeadersAscii(const ZBytes& eml) {
    return IsAscii(eml.Data(), EMProtocol::HeaderBlockLength(eml.Data(), eml.Size()));
}

// The first address of the envelope that is not ASCII, else null.
const ZString* WideAddress(const EMSendJobContext& c) {
    if (!IsAscii(c.sender)) return &c.sender;
    for (int32_t i = 0; i < c.recipientCount; i++)
        if (!IsAscii(c.recipients[i])) return &c.recipients[i];
    return nullptr;
}

// An international address (or one in the headers) needs SMTPUTF8: asked
// for when offered; else nothing is sent, since a server without it may
// mangle or bounce the mail after taking it.
bool NeedsSmtpUtf8(EMSmtpSession& s, bool* needed) {
    EMSendJobContext& c = s.Context();
    const ZString* wide = WideAddress(c);
    *needed = wide || !HeadersAscii(c.eml);
    if (!*needed || c.smtpUtf8) return true;
    s.Channel().Close();
    if (wide)
        ZString::Format(c.frame.error, kEMTextSmtpNoUtf8Address, wide->CStr());
    else
        c.frame.error.AssignCString(kEMTextSmtpNoUtf8Headers);
    return false;
}

bool Envelope(EMSmtpSession& s) {
    EMSendJobContext& c = s.Context();
    const EMJobTimeouts& t = EMProtocol::JobTimeouts();
    bool utf8 = false;
    if (!FitsSizeLimit(s) || !NeedsSmtpUtf8(s, &utf8)) return false;
    ZBytes mail = ZSMTPClient::BuildMailFrom(c.sender.CStr(),
                                             c.sizeAdvertised ? uint64_t(c.eml.Size()) : 0, utf8);
    if (!s.Round(mail, nullptr, t.smtpMailMs) || s.Code() != 250)
        return s.Fail(kEMTextSmtpMailFrom);
    for (int32_t i = 0; i < c.recipientCount; i++) {
        ZBytes rcpt = ZSMTPClient::BuildRcptTo(c.recipients[i].CStr());
        if (s.Round(rcpt, nullptr, t.smtpRcptMs) && (s.Code() == 250 || s.Code() == 251)) continue;
        ZString lead;
        ZString::Format(lead, kEMTextSmtpRecipient, c.recipients[i].CStr());
        return s.Fail(lead.CStr());
    }
    return true;
}

// The body, the final dot at its end: the server must take each block of it
// (EMMailChannel::kWriteBlock) within the data-block time-out.
bool WriteBody(EMSmtpSession& s, const ZBytes& body) {
    return s.Write(body.Data(), body.Size(), EMProtocol::JobTimeouts().smtpBlockMs);
}

// The reply after the final dot may take minutes (content checks, slow
// relays): a missing reply is no refusal, and the user is told the server
// may hold the message.
bool Data(EMSmtpSession& s) {
    EMSendJobContext& c = s.Context();
    const EMJobTimeouts& t = EMProtocol::JobTimeouts();
    ZBytes data = ZSMTPClient::BuildData();
    if (!s.Round(data, nullptr, t.smtpDataMs) || s.Code() != 354) return s.Fail(kEMTextSmtpData);
    ZBytes body = ZSMTPClient::BuildBody(c.eml.Data(), c.eml.Size());
    EMProtocol::AppendFormat(c.transcript, "C: [MIME EML Payload %u bytes + CRLF.CRLF]\n",
                             unsigned(body.Size()));
    bool sent = !body.IsNull() && WriteBody(s, body) && s.Read(t.smtpFinalMs);
    body.Clear();
    if (!sent || s.Code() != 250)
        return s.Fail(kEMTextSmtpBody, nullptr, kEMTextSmtpBodyUnknownTail);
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
