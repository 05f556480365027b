/*
 * Brings a mail channel from unconnected to a logged-in IMAP session and words the failures for
 * the user. The account's recvSecurity picks the route: STARTTLS reads a plain greeting, upgrades
 * the connection and may try once more, while the others connect and then read the greeting. Both
 * routes meet at authentication, after which the login's capability words are copied and the
 * client sends ID. Channel, engine and transcript pass through each step by reference, so every
 * step relies on the state the one before it left.
 */
#include "EMImapOpen.h"

#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMImapSteps.h"
#include "EMJobTexts.h"
#include "EMMailChannel.h"
#include "EMProtocolText.h"
#include "ZAscii.h"
#include "ZIMAPClient.h"

namespace {

using EMProtocol::kImapReplyTimeoutMs;

// Closes the channel before setting the text, so a failure reported through here leaves no open
// connection behind.
void Fail(EMMailChannel& channel, ZString* error, const char* text) {
    channel.Close();
    if (error) error->AssignCString(text);
}

bool ReadGreeting(EMMailChannel& channel, ZIMAPClient& engine, ZString& transcript,
                  const char* failText, ZString* error) {
    if (channel.ReadImapReply(engine, transcript, kImapReplyTimeoutMs, true) ==
        ZIMAPClient::kGreeting)
        return true;
    // A server may turn the client away with BYE instead of a greeting. Its own words then go into
    // the error text; failText serves only when there are none.
    if (engine.ByeText().IsEmpty()) {
        Fail(channel, error, failText);
        return false;
    }
    ZString refused;
    ZString::Format(refused, kEMTextImapGreetingBye, engine.ByeText().CStr());
    Fail(channel, error, refused.CStr());
    return false;
}

// One STARTTLS attempt on a new connection; attempt 1 asks for TLS 1.2.
// *retry: only a failed upgrade that TLS 1.2 may fix is tried again, never
// a failed connect, greeting or STARTTLS command.
bool StartTlsAttempt(EMMailChannel& channel, ZIMAPClient& engine, const EMAccount& account,
                     const char* host, uint16_t port, int32_t attempt, ZString& transcript,
                     ZString* error, bool* retry) {
    *retry = false;
    // A newly built engine replaces the old one, so a second attempt on its new connection does
    // not start from the first one's reply state.
    ZIMAPClient fresh;
    ZIMAPClient::MoveAssign(engine, fresh);
    if (!channel.ConnectPlain(account, host, port, transcript, error)) return false;
    if (!ReadGreeting(channel, engine, transcript, kEMTextImapStartTlsNoGreeting, error))
        return false;
    ZBytes command = engine.Command("STARTTLS", nullptr);
    // Only a tagged OK lets the TLS handshake begin. NO, BAD, a timeout or a failed write ends the
    // attempt with *retry still false.
    if (EMImapRound(channel, engine, transcript, command, nullptr, kImapReplyTimeoutMs) !=
        ZIMAPClient::kOk) {
        ZString text;
        ZString::Format(text, kEMTextImapStartTlsRefused, engine.StatusText().CStr());
        Fail(channel, error, text.CStr());
        return false;
    }
    // Bytes already buffered behind the STARTTLS answer came in clear text. They are dropped so
    // that they cannot be read as replies of the encrypted session, and counted first because the
    // upgrade step is given their number.
    uint32_t held = engine.BufferedLength();
    engine.DiscardBuffered();
    return EMProtocol::UpgradeAttempt(channel, account, host, port, attempt, held, "STARTTLS",
                                      transcript, error, retry);
}

bool OpenStartTls(EMMailChannel& channel, ZIMAPClient& engine, const EMAccount& account,
                  const char* host, uint16_t port, ZString& transcript, ZString* error) {
    bool retry = false;
    if (StartTlsAttempt(channel, engine, account, host, port, 0, transcript, error, &retry))
        return true;
    // When retry is false the second call is not made and the first attempt's error text stands.
    return retry &&
           StartTlsAttempt(channel, engine, account, host, port, 1, transcript, error, &retry);
}

void SendId(EMMailChannel& channel, ZIMAPClient& engine, ZString& transcript) {
    ZString arguments;
    ZString::Format(arguments,
                    "(\"name\" \"%s\" \"version\" \"%s\" \"vendor\" \"%s\" \"contact\" \"%s\")",
                    kEMClientIdName, kEMClientIdVersion, kEMClientIdVendor, kEMClientIdContact);
    ZBytes command = engine.Command("ID", arguments.CStr());
    if (command.IsNull()) return;
    // The result is not used, so a server that refuses ID does not fail the opening. The separate
    // timeout limits how long a silent server can hold up a finished login.
    EMImapRound(channel, engine, transcript, command, nullptr, EMProtocol::kImapIdTimeoutMs);
}

// The words of a "[CAPABILITY ...]" code at the start of a completion's text.
void LoginCapabilities(const ZString& status, ZString* out) {
    out->Clear();
    constexpr char kCode[] = "[CAPABILITY ";
    // sizeof counts the closing NUL: 13 - 1 = 12 bytes to skip.
    constexpr int32_t kCodeLength = int32_t(sizeof kCode) - 1;
    const char* text = status.CStr();
    if (!ZAscii::StartsWithNoCase(text, status.Length(), kCode)) return;
    int32_t end = status.Find("]");
    // For "[CAPABILITY IMAP4rev1 IDLE] done" end is 26, so 26 - 12 = 14 bytes, "IMAP4rev1 IDLE",
    // are copied. With "[CAPABILITY ]" end is 12 and out stays empty.
    if (end > kCodeLength) *out = ZString::FromData(text + kCodeLength, end - kCodeLength);
}

} // namespace

uint16_t EMProtocol::ImapPort(const EMAccount& account) {
    if (account.recvPort) return account.recvPort;
    // STARTTLS shares 143 with plain because it also begins in clear text.
    return account.recvSecurity == kEMSecurityTls ? 993 : 143;
}

bool EMProtocol::OpenImapChannel(EMMailChannel& channel, ZIMAPClient& engine,
                                 const EMAccount& account, ZString& transcript, ZString* error,
                                 ZString* capabilities) {
    const char* host = account.recvHost.CStr();
    uint16_t port = ImapPort(account);
    if (account.recvSecurity == kEMSecurityStartTls) {
        if (!OpenStartTls(channel, engine, account, host, port, transcript, error)) return false;
    } else {
        // Only the exact plain value connects in clear text here; an unknown recvSecurity takes
        // the TLS branch.
        bool plain = account.recvSecurity == kEMSecurityPlain;
        bool connected = plain ? channel.ConnectPlain(account, host, port, transcript, error)
                               : channel.ConnectTls(account, host, port, transcript, error);
        if (!connected) return false;
        if (!ReadGreeting(channel, engine, transcript, kEMTextImapNoGreeting, error)) return false;
    }
    if (!EMImapAuthenticate(channel, engine, account, transcript, error)) return false;
    // Must stay before SendId: ID is a command of its own, and its completion would take the place
    // of the login's status text.
    if (capabilities) LoginCapabilities(engine.StatusText(), capabilities);
    SendId(channel, engine, transcript);
    return true;
}

ZString EMProtocol::ImapServerWords(const ZIMAPClient& engine, int32_t result) {
    if (result == ZIMAPClient::kOk || result == ZIMAPClient::kNo || result == ZIMAPClient::kBad)
        return engine.StatusText();
    // Any other result, such as the 6 of EMImapRound, brought no tagged answer, so the status text
    // would not belong to this command.
    if (!engine.ByeText().IsEmpty()) return ZString::FromCString("BYE ") + engine.ByeText().CStr();
    return ZString::FromCString(kEMTextImapNoAnswer);
}
