// The demo accounts' submission: the SMTP client engine against the
// in-process server in memory. The transcript shows the authentication the
// real path would perform before MAIL FROM (its credential masked; those
// bytes never reach the server).
#include "EMAccount.h"
#include "EMMailChannel.h"
#include "EMNetworkError.h"
#include "EMProtocolText.h"
#include "EMSendSteps.h"
#include "ZSMTPClient.h"
#include "ZSMTPServer.h"

#include <cstring>

namespace {

// EHLO, MAIL, DATA, the body and QUIT, with room to spare, plus one RCPT
// per recipient: a fixed bound would cut off a message to many.
constexpr int32_t kFixedExchanges = 8;

bool Fail(ZString* error, const char* text) {
    if (error) error->AssignCString(text);
    return false;
}

void Log(ZString& transcript, const char* prefix, const ZBytes& bytes, const char* secret) {
    EMProtocol::AppendTranscriptLines(transcript, prefix, bytes.Data(), bytes.Size(), secret);
}

bool IsMailFrom(const ZBytes& command) {
    return command.Size() >= 10 && memcmp(command.Data(), "MAIL FROM:", 10) == 0;
}

// "AUTH PLAIN ********" and the server's 235, as the real path would log.
void LogInsertedAuth(ZString& transcript, const EMAccount& account, const ZString& sender) {
    const char* user = account.username.IsEmpty() ? sender.CStr() : account.username.CStr();
    ZBytes auth = ZSMTPClient::BuildAuthPlain(nullptr, user, account.passwordOrToken.CStr());
    ZString response;
    if (auth.Size() > 13)
        response =
            ZString::FromData(reinterpret_cast<const char*>(auth.Data()) + 11, auth.Size() - 13);
    Log(transcript, "C: ", auth, response.CStr());
    response.SecureClear();
    auth.SecureRelease();
    transcript.AppendCString("S: 235 2.7.0 Authentication successful (SASL)\n");
}

struct Submission {
    ZSMTPClient client;
    ZSMTPServer server;
    bool insertedAuth = false;
};

// The exchanges of one command and its reply; false with the text.
bool Exchange(Submission& s, const EMAccount& account, const ZString& sender, ZString& transcript,
              ZString* error) {
    ZBytes serverBytes = s.server.Greeting();
    Log(transcript, "S: ", serverBytes, nullptr);
    int32_t exchanges = kFixedExchanges + s.client.RecipientCount();
    for (int32_t i = 0; i < exchanges; i++) {
        int32_t state = s.client.State();
        if (state == ZSMTPClient::kDone || state == ZSMTPClient::kError) return true;
        ZBytes command;
        if (!s.client.OnServerData(serverBytes.Data(), serverBytes.Size(), &command))
            return Fail(error, "ZSMTPClient::OnServerData state transition error");
        if (command.IsNull()) return true;
        if (!s.insertedAuth && IsMailFrom(command)) {
            s.insertedAuth = true;
            LogInsertedAuth(transcript, account, sender);
        }
        Log(transcript, "C: ", command, nullptr);
        if (!s.server.OnClientData(command.Data(), command.Size(), &serverBytes))
            return Fail(error, "ZSMTPServer::OnClientData rejected command");
        Log(transcript, "S: ", serverBytes, nullptr);
    }
    return true;
}

} // namespace

bool EMSimulatedSend(const EMAccount& account, const EMSendEnvelope& envelope, ZBytes* outEml,
                     EMProtoTrace* trace, ZString* error, int64_t startMs) {
    Submission s;
    s.server.SetDomain(envelope.host.CStr());
    const char* recipients[kEMMaxRecipients];
    for (int32_t i = 0; i < envelope.recipientCount; i++)
        recipients[i] = envelope.recipients[i].CStr();
    if (!s.client.SetEnvelope("ostrel.workstation", envelope.sender.CStr(), recipients,
                              envelope.recipientCount, envelope.eml.Data(), envelope.eml.Size()))
        return Fail(error, "ZSMTPClient::SetEnvelope failed");
    uint16_t port = account.smtpPort ? account.smtpPort : 465;
    ZString transcript;
    EMProtocol::AppendSimulatedProxyTranscript(account, envelope.host.CStr(), port, transcript);
    if (!Exchange(s, account, envelope.sender, transcript, error)) return false;
    if (s.client.State() != ZSMTPClient::kDone || !s.server.MessageReceived())
        return Fail(error, "SMTP submission did not complete cleanly");
    if (outEml) *outEml = s.server.Message();
    ZString summary;
    ZString::Format(summary, "SMTP 250 OK: 已投递 %d 位收件人 (%u 字节 EML)",
                    envelope.recipientCount, unsigned(envelope.eml.Size()));
    EMProtocol::FillTrace(trace, "tr-smtp-", account, "SMTP", envelope.host.CStr(), port,
                          account.smtpSecurity, true, startMs, summary, transcript);
    return true;
}
