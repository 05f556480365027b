// The LOGIN command and the SASL exchanges of the IMAP opening.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMImapSteps.h"
#include "EMImapText.h"
#include "EMJobTexts.h"
#include "EMMailChannel.h"
#include "EMProtocolText.h"
#include "EMProviderTable.h"
#include "EMSaslChoice.h"
#include "ZAscii.h"
#include "ZIMAPClient.h"
#include "ZSASL.h"
#include "ZSecureZero.h"

namespace {

using EMProtocol::kImapAuthTimeoutMs;

// The credentials of one opening, wiped when it ends.
struct Credentials {
    ZString user;
    ZString secret;
    // A destructor covers every return path of EMImapAuthenticate.
    ~Credentials() { secret.SecureClear(); }
};

// True when the preset's domain suffix occurs anywhere in host, ASCII case ignored; an unknown
// preset matches nothing.
bool HostUnder(const ZString& host, const char* presetId) {
    const EMProviderRow* row = EMProviderRowById(presetId);
    return row && ZAscii::ContainsNoCase(host.CStr(), host.Length(), row->domainSuffix);
}

// Only a plain NO, or one whose code says the credentials failed, speaks
// of the password: a NO [LIMIT] or [UNAVAILABLE], a BAD or a BYE says
// something else, in the server's words.
bool PasswordRefused(const ZIMAPClient& engine, int32_t result) {
    if (result != ZIMAPClient::kNo) return false;
    const ZString& status = engine.StatusText();
    return status.IsEmpty() || status.CStr()[0] != '[' ||
           ZAscii::StartsWithNoCase(status.CStr(), status.Length(), "[AUTHENTICATIONFAILED]");
}

// Closes the channel even when the caller wants no text. The provider hints are chosen by the
// receiving host and used only when the password itself was refused; otherwise the server's own
// words are reported.
void LoginFailed(EMMailChannel& channel, const EMAccount& account, const ZIMAPClient& engine,
                 int32_t result, ZString* error) {
    channel.Close();
    if (!error) return;
    if (!PasswordRefused(engine, result)) {
        ZString::Format(*error, kEMTextImapLoginRefused,
                        EMProtocol::ImapServerWords(engine, result).CStr());
        return;
    }
    const ZString& host = account.recvHost;
    const char* status = engine.StatusText().CStr();
    if (HostUnder(host, "126") || HostUnder(host, "163") || HostUnder(host, "yeah"))
        ZString::Format(*error, kEMTextImapLoginNetEase, status);
    else if (HostUnder(host, "qq"))
        ZString::Format(*error, kEMTextImapLoginQq, status);
    else
        ZString::Format(*error, kEMTextImapLoginFailed, status);
}

// The result and the engine's state must agree before the login counts.
bool Authenticated(const ZIMAPClient& engine, int32_t result) {
    return result == ZIMAPClient::kOk && (engine.State() == ZIMAPClient::kAuthenticated ||
                                          engine.State() == ZIMAPClient::kSelected);
}

// A continuation answer; the whole line is masked.
int32_t Continue(EMMailChannel& channel, ZIMAPClient& engine, ZString& transcript,
                 const ZString& text) {
    // An empty text still sends a line, but there is nothing to mask, so the secret is null.
    ZBytes line = engine.ContinuationLine(text.CStr());
    return EMImapRound(channel, engine, transcript, line, text.IsEmpty() ? nullptr : text.CStr(),
                       kImapAuthTimeoutMs);
}

// Ends an exchange the client cannot go on with ("*", RFC 3501).
void Abort(EMMailChannel& channel, ZIMAPClient& engine, ZString& transcript) {
    Continue(channel, engine, transcript, ZString::FromCString("*"));
}

// Each exchange gives the result of its last round (kOk only when logged in).
int32_t Login(EMMailChannel& channel, ZIMAPClient& engine, const EMAccount& account,
              const Credentials& c, ZString& transcript) {
    // Without TLS the password is sent only if the account is set to plain security. Otherwise
    // nothing goes out and the caller sees a kNo that the server never gave.
    if (!channel.IsTls() && account.recvSecurity != kEMSecurityPlain) return ZIMAPClient::kNo;
    ZString user = EMProtocol::ImapQuoted(c.user.CStr());
    ZString password = EMProtocol::ImapQuoted(c.secret.CStr());
    ZBytes command = engine.Login(user.CStr(), password.CStr());
    // The quoted form is passed as the secret because that is what stands in the command: a
    // password a"b appears there as "a\"b", which the raw text would not match.
    int32_t result =
        EMImapRound(channel, engine, transcript, command, password.CStr(), kImapAuthTimeoutMs);
    password.SecureClear();
    return result;
}

int32_t CramMd5(EMMailChannel& channel, ZIMAPClient& engine, const Credentials& c,
                ZString& transcript) {
    ZBytes command = engine.Authenticate("CRAM-MD5", nullptr);
    int32_t result = EMImapRound(channel, engine, transcript, command, nullptr, kImapAuthTimeoutMs);
    // Going on needs a continuation, whose text is the challenge. Any other result ends the
    // exchange here, with no answer owed to the server.
    if (result != ZIMAPClient::kContinuation) return result;
    ZString response =
        ZSASL::CramMd5Response(c.user.CStr(), c.secret.CStr(), engine.StatusText().CStr());
    // The server is still waiting for a line at this point, so the exchange is cancelled first;
    // otherwise the next command would be read as the answer.
    if (response.IsEmpty()) {
        Abort(channel, engine, transcript);
        return ZIMAPClient::kNo;
    }
    result = Continue(channel, engine, transcript, response);
    response.SecureClear();
    return result;
}

int32_t ScramSha256(EMMailChannel& channel, ZIMAPClient& engine, const Credentials& c,
                    ZString& transcript) {
    ZSASL context;
    // Built before AUTHENTICATE is sent, so a failure can return at once with no exchange to
    // abort.
    ZString first =
        ZSASL::ScramClientFirst(context, c.user.CStr(), EMProtocol::ScramNonce().CStr());
    if (first.IsEmpty()) return ZIMAPClient::kNo;
    ZBytes command = engine.Authenticate("SCRAM-SHA-256", nullptr);
    int32_t result = EMImapRound(channel, engine, transcript, command, nullptr, kImapAuthTimeoutMs);
    // Two continuations are expected: the first asks for the client-first message, and the second
    // brings the server-first message in StatusText, from which the proof is computed.
    if (result == ZIMAPClient::kContinuation) result = Continue(channel, engine, transcript, first);
    if (result != ZIMAPClient::kContinuation) return result;
    ZString final = ZSASL::ScramClientFinal(context, engine.StatusText().CStr(), c.secret.CStr());
    if (final.IsEmpty()) {
        Abort(channel, engine, transcript);
        return ZIMAPClient::kNo;
    }
    result = Continue(channel, engine, transcript, final);
    final.SecureClear();
    if (result != ZIMAPClient::kContinuation) return result;
    // The server proves it knows the password too, before we go on.
    if (!ZSASL::ScramVerifyServerFinal(context, engine.StatusText().CStr())) {
        Abort(channel, engine, transcript);
        return ZIMAPClient::kNo;
    }
    // The empty line acknowledges the server's final message; the result of the login arrives in
    // the reply to it.
    return Continue(channel, engine, transcript, ZString());
}

int32_t Xoauth2(EMMailChannel& channel, ZIMAPClient& engine, const Credentials& c,
                bool initialResponse, ZString& transcript) {
    ZString response = ZSASL::Xoauth2Response(c.user.CStr(), c.secret.CStr());
    if (response.IsEmpty()) return ZIMAPClient::kNo;
    // With SASL-IR the response travels in the command itself, which saves a round trip. Without
    // it the command goes out bare and the response follows the server's continuation.
    ZBytes command = engine.Authenticate("XOAUTH2", initialResponse ? response.CStr() : nullptr);
    int32_t result =
        EMImapRound(channel, engine, transcript, command, response.CStr(), kImapAuthTimeoutMs);
    // Only without an initial response does the first continuation ask for the token. With one,
    // the token has already been sent, and a continuation falls through to the error handling
    // below.
    if (!initialResponse && result == ZIMAPClient::kContinuation)
        result = Continue(channel, engine, transcript, response);
    response.SecureClear();
    // A "+" here carries the server's error details; an empty line ends it.
    if (result == ZIMAPClient::kContinuation)
        result = Continue(channel, engine, transcript, ZString());
    return result;
}

} // namespace

// One command and its reply. The command is used up: its bytes are wiped after the write, whether
// or not that succeeded, so a caller must build a new one for each round. A null command gives
// kFailed and leaves the transcript alone.
int32_t EMImapRound(EMMailChannel& channel, ZIMAPClient& engine, ZString& transcript,
                    ZBytes& command, const char* secret, uint32_t timeoutMs) {
    if (command.IsNull()) return ZIMAPClient::kFailed;
    // Must come before the write and the wipe: the transcript then shows a command whose write
    // failed, and the bytes are still there to copy.
    EMProtocol::AppendTranscriptLines(transcript, "C: ", command.Data(), command.Size(), secret);
    bool written = channel.WriteAll(command, timeoutMs);
    command.SecureRelease();
    if (!written) return ZIMAPClient::kFailed;
    return channel.ReadImapReply(engine, transcript, timeoutMs, true);
}

// Chooses the exchange for the account and runs it. On failure the channel is closed, so the
// caller cannot try another login on it.
bool EMImapAuthenticate(EMMailChannel& channel, ZIMAPClient& engine, const EMAccount& account,
                        ZString& transcript, ZString* error) {
    Credentials c;
    c.user = EMProtocol::LoginName(account);
    c.secret = EMProtocol::NormalizeAppPassword(account);
    const char* mechanism = EMProtocol::SaslMechanismName(account.saslMech);
    bool listed = false, saslIr = false;
    if (mechanism) {
        ZBytes command = engine.Command("CAPABILITY", nullptr);
        // The result is not examined; what decides is whether the engine then lists the mechanism.
        EMImapRound(channel, engine, transcript, command, nullptr, kImapAuthTimeoutMs);
        ZString wanted = ZString::FromCString("AUTH=") + mechanism;
        listed = EMProtocol::ImapHasCapability(engine, wanted.CStr());
        saslIr = EMProtocol::ImapHasCapability(engine, "SASL-IR");
        // For an account set to CRAM-MD5 on a server that does not list it, a TLS channel goes on
        // to LOGIN below, while an unencrypted one stops here.
        if (!listed && !channel.IsTls()) {
            // Never a silent downgrade to a password in the clear.
            ZString offered = EMProtocol::ImapAuthMechanisms(engine);
            channel.Close();
            if (error)
                ZString::Format(*error, kEMTextSaslMissing, mechanism,
                                offered.IsEmpty() ? "-" : offered.CStr());
            return false;
        }
    }
    int32_t result = ZIMAPClient::kFailed;
    // listed is also false when the account names no mechanism, so LOGIN serves both cases. The
    // last branch takes every other listed mechanism as XOAUTH2, so a new one needs its own branch
    // before it.
    if (!listed)
        result = Login(channel, engine, account, c, transcript);
    else if (account.saslMech == kEMSaslCramMd5)
        result = CramMd5(channel, engine, c, transcript);
    else if (account.saslMech == kEMSaslScramSha256)
        result = ScramSha256(channel, engine, c, transcript);
    else
        result = Xoauth2(channel, engine, c, saslIr, transcript);
    bool ok = Authenticated(engine, result);
    // An OK that leaves the engine logged out is no login.
    if (!ok && result == ZIMAPClient::kOk) result = ZIMAPClient::kNo;
    if (!ok) LoginFailed(channel, account, engine, result, error);
    return ok;
}
