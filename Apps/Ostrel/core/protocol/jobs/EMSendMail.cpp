// SendMail: the envelope checks, in order, then the simulated or the real
// submission.
#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMJobTexts.h"
#include "EMMessage.h"
#include "EMMimeAddress.h"
#include "EMMimeWriter.h"
#include "EMNetworkError.h"
#include "EMProtoTrace.h"
#include "EMProtocolText.h"
#include "EMSendSteps.h"
#include "ZTime.h"

#include <cstring>

namespace {

bool Fail(ZString* error, const char* text) {
    if (error) error->AssignCString(text);
    return false;
}

// These characters would end or split the bracketed argument of an SMTP command, so addresses and
// the host share this check.
bool HasSmtpForbidden(const char* text) {
    return strpbrk(text, " \"<>\\") != nullptr || EMProtocol::HasControlChars(text);
}

// Appends the addresses of one field; false when it holds more than 32.
bool AddField(const ZString& field, EMSendEnvelope& envelope) {
    // The extra slot makes an overfull field visible: 32 parsed addresses pass, while a 33rd makes
    // n exceed the limit and refuses the field instead of cutting it short.
    ZString found[kEMMaxAddressesPerField + 1];
    int32_t n = EMMime::ParseAddressList(field.CStr(), found, nullptr, kEMMaxAddressesPerField + 1);
    if (n > kEMMaxAddressesPerField) return false;
    // Blank entries are dropped here but have already counted towards the 32. Duplicates stay: an
    // address in both To and Cc takes two places.
    for (int32_t i = 0; i < n; i++)
        if (!found[i].IsEmpty()) envelope.recipients[envelope.recipientCount++] = found[i];
    return true;
}

bool ValidHost(const ZString& host) {
    return !host.IsEmpty() && host.Length() <= 253 && !HasSmtpForbidden(host.CStr());
}

// Every check before anything is sent; false with the text in *error.
bool CheckEnvelope(const EMAccount& account, const EMMessage& message, EMSendEnvelope& envelope,
                   bool* simulated, ZString* error) {
    // Applies to demo accounts too, since the simulated path is chosen only further down.
    if (account.passwordOrToken.IsEmpty())
        return Fail(error, "Account password or token is missing");
    // The raw fields are tested before BuildEml sees them, because a CR or LF inside one could
    // start a new header or SMTP command.
    const ZString* texts[] = {&message.fromAddr, &message.toList, &message.ccList, &message.bccList,
                              &account.smtpHost};
    for (const ZString* text : texts)
        if (EMProtocol::HasControlChars(text->CStr()))
            return Fail(error, "Rejected control/CRLF characters in SMTP envelope header");
    // Built once here; both submission paths send these same bytes.
    envelope.eml = EMMime::BuildEml(message);
    if (envelope.eml.Size() <= 0) return Fail(error, "Failed to build RFC 5322 MIME payload");
    // The fields append to one list in the order To, Cc, Bcc, and the first overfull one stops the
    // chain. Recipients already added then stay in the envelope, which the caller discards.
    if (!AddField(message.toList, envelope) || !AddField(message.ccList, envelope) ||
        !AddField(message.bccList, envelope))
        return Fail(error, "More than 32 addresses in To, Cc or Bcc: nothing was sent");
    if (envelope.recipientCount == 0) return Fail(error, "No valid recipient address in To/Cc/Bcc");
    // The message's own From wins, then the account's address, then the demo sender. The account's
    // address was not among the texts tested above, so the sender check below is what covers it.
    envelope.sender = !message.fromAddr.IsEmpty() ? message.fromAddr : account.email;
    if (envelope.sender.IsEmpty()) envelope.sender.AssignCString(kEMDemoSender);
    *simulated = EMProtocol::IsSimulatedAccount(&account, account.smtpHost.CStr());
    envelope.host = account.smtpHost;
    // Only a simulated account may lack a host and get the demo one; a real one fails here, before
    // any connection.
    if (envelope.host.IsEmpty()) {
        if (!*simulated) return Fail(error, kEMTextNoServer);
        envelope.host.AssignCString(kEMDemoSmtpHost);
    }
    // Runs after the fallbacks, so it tests the values that will really be used.
    if (!EMProtocol::IsValidSmtpAddress(envelope.sender.CStr()) || !ValidHost(envelope.host))
        return Fail(error, "Invalid SMTP sender address or host");
    // One bad address refuses the whole message; nobody receives a partial send.
    for (int32_t i = 0; i < envelope.recipientCount; i++)
        if (!EMProtocol::IsValidSmtpAddress(envelope.recipients[i].CStr()))
            return Fail(error, "Invalid SMTP recipient address");
    return true;
}

bool RealSend(const EMAccount& account, const EMSendEnvelope& envelope, ZBytes* outEml,
              EMProtoTrace* trace, ZString* error, int64_t startMs) {
    // The context borrows the envelope's recipient array and points back to itself through
    // frame.job, so both objects must stay in place until RunJob returns.
    EMSendJobContext context;
    context.frame.account = &account;
    context.frame.job = &context;
    context.sender = envelope.sender;
    context.recipients = envelope.recipients;
    context.recipientCount = envelope.recipientCount;
    context.eml = envelope.eml;
    bool ok = EMProtocol::RunJob(kEMJobSend, &context.frame, EMProtocol::SendCoroutine,
                                 kEMTextSendSpawnFailed, kEMTextSendCancelled);
    // Left untouched on failure, so the caller never takes unsent bytes for a submitted message.
    if (ok && outEml) *outEml = envelope.eml;
    ZString summary;
    if (ok)
        ZString::Format(summary, "SMTP 250 OK (%s): 已投递 %d 位收件人 (%u 字节 EML)",
                        envelope.host.CStr(), envelope.recipientCount,
                        unsigned(envelope.eml.Size()));
    // Filled for success and failure alike; a failed send shows the job's error where the summary
    // would be.
    EMProtocol::FillTrace(trace, "tr-smtp-", account, "SMTP", envelope.host.CStr(),
                          EMProtocol::SmtpPort(account), account.smtpSecurity, ok, startMs,
                          ok ? summary : context.frame.error, context.transcript);
    if (!ok && error) *error = context.frame.error;
    return ok;
}

} // namespace

bool EMProtocol::IsValidSmtpAddress(const char* address) {
    if (!address) return false;
    size_t length = strlen(address);
    if (length < 1 || length > 254 || HasSmtpForbidden(address)) return false;
    // For "a@" the byte after the "@" is the terminator, and for "@b" the "@" is the first byte;
    // both fail.
    const char* at = strchr(address, '@');
    return at && at != address && at[1] != '\0';
}

uint16_t EMProtocol::SmtpPort(const EMAccount& account) {
    // A set port wins whatever the security: 2525 with TLS stays 2525, while 0 with TLS gives 465.
    if (account.smtpPort) return account.smtpPort;
    return account.smtpSecurity == kEMSecurityTls ? 465 : 587;
}

bool EMProtocol::SendMail(const EMAccount& account, const EMMessage& message, ZBytes* outEml,
                          EMProtoTrace* trace, ZString* error) {
    // Taken before the checks, so the start time handed to the trace also covers building the
    // message.
    int64_t startMs = ZTime::NowMs();
    EMSendEnvelope envelope;
    bool simulated = false;
    if (!CheckEnvelope(account, message, envelope, &simulated, error)) return false;
    if (simulated) return EMSimulatedSend(account, envelope, outEml, trace, error, startMs);
    return RealSend(account, envelope, outEml, trace, error, startMs);
}
