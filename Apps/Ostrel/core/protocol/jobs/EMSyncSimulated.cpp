// The demo accounts' sync: the client engines against the in-process
// servers in memory, every command and reply in the transcript (message
// bodies included), the password masked. The simulated sync fetches
// oldest first.
#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMImapMemoryExchange.h"
#include "EMImapText.h"
#include "EMMailChannel.h"
#include "EMMessage.h"
#include "EMNetworkError.h"
#include "EMPop3MemoryExchange.h"
#include "EMProtocolText.h"
#include "EMSyncJob.h"
#include "EMSyncSteps.h"

#include <cstdlib>

namespace {

// Returns false so that a caller can set the error text and leave in one statement; error may be
// null.
bool Fail(ZString* error, const char* text) {
    if (error) error->AssignCString(text);
    return false;
}

// The pointer belongs to the account's own string, so it holds only while the account is left
// unchanged.
const char* LoginOf(const EMAccount& account) {
    return account.username.IsEmpty() ? account.email.CStr() : account.username.CStr();
}

// strtol stops at the first character that is no digit: "2 320" gives 2, and text without a
// leading number gives 0.
int32_t LeadingNumber(const char* text) {
    return int32_t(strtol(text, nullptr, 10));
}

// The number before "EXISTS" on the first untagged line that has it.
int32_t ExistsCount(ZIMAPClient& client) {
    for (int32_t i = 0; i < client.UntaggedCount(); i++) {
        const ZString& line = client.UntaggedLine(i);
        // Relies on the line beginning with the number itself, as in "3 EXISTS", which gives 3.
        if (line.Find("EXISTS") >= 0) return LeadingNumber(line.CStr());
    }
    return 0;
}

// Simulated uids: "imap-uid-" or "pop3-uidl-" and the message number.
void KeepFetched(EMSyncJobContext& context, const ZBytes& bytes, const char* uidPrefix,
                 int32_t number) {
    EMMessage message;
    // Bytes that do not parse leave context.count as it was, which RetrieveAll reads as "not
    // kept".
    if (!EMParseSyncedMessage(bytes, *context.frame.account, &message)) return;
    // Set after the parse has filled the message and before EMKeepSyncedMessage moves it away.
    ZString::Format(message.uid, "%s%d", uidPrefix, number);
    EMKeepSyncedMessage(context, message, bytes);
}

// Without an output array there is no room at all, so a sync still runs its whole conversation but
// keeps nothing.
bool RoomLeft(const EMSyncJobContext& context) {
    return context.messages && context.count < context.capacity;
}

uint16_t PortOr(uint16_t port, uint16_t fallback) {
    return port ? port : fallback;
}

const char* HostOr(const ZString& host, const char* fallback) {
    return host.IsEmpty() ? fallback : host.CStr();
}

// Fetches by message number from 1 to the EXISTS count. A full output does not end the loop: the
// remaining messages are still fetched and show in the transcript, they are just not kept.
void FetchAll(EMImapMemoryExchange& x, EMSyncJobContext& context) {
    for (int32_t n = 1; n <= context.total; n++) {
        ZString set;
        ZString::Format(set, "%d", n);
        ZBytes fetch = x.Client().Fetch(set.CStr(), "BODY[]");
        bool answered = false;
        // A refused or unanswered FETCH ends the loop, yet the caller still logs out and reports
        // success with what was kept so far.
        if (x.Step(fetch, &answered) != ZIMAPClient::kOk || !answered) break;
        if (x.Client().UntaggedCount() <= 0 || !RoomLeft(context)) continue;
        ZBytes literal = EMProtocol::ExtractBodyLiteral(x.Client().UntaggedLine(0));
        KeepFetched(context, literal, "imap-uid-", n);
    }
}

} // namespace

// Runs greeting, LOGIN, SELECT, SEARCH, the fetches and LOGOUT in that order. A failure up to
// SELECT returns false with the error set and no trace filled; after that the sync returns true.
bool EMSimulatedImapSync(EMSyncJobContext& context, const ZBytes* payload, EMProtoTrace* trace,
                         ZString* error, int64_t startMs) {
    const EMAccount& account = *context.frame.account;
    const char* login = LoginOf(account);
    const char* password = account.passwordOrToken.CStr();
    // Checked before anything is written to the transcript or any exchange is set up.
    if (!EMProtocol::IsValidImapCredential(login) || !EMProtocol::IsValidImapCredential(password))
        return Fail(error, "Invalid control or delimiter characters in IMAP credentials");
    ZString& transcript = context.transcript;
    EMProtocol::AppendSimulatedProxyTranscript(account, account.recvHost.CStr(),
                                               PortOr(account.recvPort, 993), transcript);
    EMImapMemoryExchange x(transcript, password);
    x.Server().SetCredentials(login, password);
    if (payload && payload->Size() > 0) x.Server().AddMessage(*payload);
    if (x.Greet() != ZIMAPClient::kGreeting) return Fail(error, "IMAP greeting parse failed");

    bool answered = false;
    ZBytes command = x.Client().Login(login, password);
    int32_t result = x.Step(command, &answered);
    // No answer and a refusal are told apart, so answered is tested before the result.
    if (!answered) return Fail(error, "IMAP server LOGIN step failed");
    uint32_t state = x.Client().State();
    if (result != ZIMAPClient::kOk ||
        (state != ZIMAPClient::kAuthenticated && state != ZIMAPClient::kSelected))
        return Fail(error, "IMAP authentication rejected");

    command = x.Client().Select("INBOX");
    result = x.Step(command, &answered);
    if (!answered) return Fail(error, "IMAP SELECT INBOX failed");
    if (result != ZIMAPClient::kOk || x.Client().State() != ZIMAPClient::kSelected)
        return Fail(error, "IMAP SELECT response invalid");
    // Comes from the untagged lines of the SELECT reply, so it is read before SEARCH is sent; it
    // also bounds the loop in FetchAll.
    context.total = ExistsCount(x.Client());

    command = x.Client().Search("ALL");
    // The result is not used: FetchAll goes by message numbers, not by what SEARCH lists.
    x.Step(command, nullptr);
    FetchAll(x, context);
    command = x.Client().Logout();
    x.Step(command, nullptr);

    ZString summary;
    // FETCH shows the messages kept, not those fetched: with 5 on the server, room for 3 and a
    // count that began at 0, it reads EXISTS=5, FETCH=3.
    ZString::Format(summary, "IMAP4rev1 INBOX 同步完成: EXISTS=%d, FETCH=%d", context.total,
                    context.count);
    EMProtocol::FillTrace(trace, "tr-imap-", account, "IMAP4rev1",
                          HostOr(account.recvHost, kEMDemoImapHost), PortOr(account.recvPort, 993),
                          account.recvSecurity, true, startMs, summary, transcript);
    return true;
}

namespace {

// The null test comes first because text[0] reads through the pointer; an empty login or password
// is refused too.
bool ValidPop3Credential(const char* text) {
    return text && text[0] && !EMProtocol::HasControlChars(text);
}

// RETR of every message, oldest first; without keepCopyOnServer each message
// kept in the output is deleted from the in-process server (never one that
// did not fit, which would be lost).
void RetrieveAll(EMPop3MemoryExchange& x, EMSyncJobContext& context) {
    bool deleteKept = !context.frame.account->keepCopyOnServer;
    for (int32_t n = 1; n <= context.total; n++) {
        ZBytes command = x.Client().Retr(n);
        // The RETR is sent before room is checked, so each message appears in the transcript even
        // when the output is full. A failed RETR skips only that message, where FetchAll would
        // stop.
        if (x.Step(command) != ZPOP3Client::kMultiLine || !RoomLeft(context)) continue;
        int32_t before = context.count;
        KeepFetched(context, x.Client().Body(), "pop3-uidl-", n);
        // KeepFetched returns nothing, so the count tells: going from 2 to 3 means kept and DELE
        // may follow, staying at 2 means the bytes did not parse and the message stays on the
        // server.
        if (!deleteKept || context.count == before) continue;
        // POP3 message numbers do not shift within a session, so n + 1 is still the next message
        // after this DELE.
        command = x.Client().Dele(n);
        x.Step(command);
    }
}

} // namespace

bool EMSimulatedPop3Sync(EMSyncJobContext& context, const ZBytes* payload, EMProtoTrace* trace,
                         ZString* error, int64_t startMs) {
    const EMAccount& account = *context.frame.account;
    const char* login = LoginOf(account);
    const char* password = account.passwordOrToken.CStr();
    if (!ValidPop3Credential(login) || !ValidPop3Credential(password))
        return Fail(error, "Invalid control characters in POP3 credentials");
    ZString& transcript = context.transcript;
    EMProtocol::AppendSimulatedProxyTranscript(account, account.recvHost.CStr(),
                                               PortOr(account.recvPort, 995), transcript);
    EMPop3MemoryExchange x(transcript, password);
    x.Server().SetCredentials(login, password);
    if (payload && payload->Size() > 0) x.Server().AddMessage(*payload);
    if (x.Greet() != ZPOP3Client::kGreeting) return Fail(error, "POP3 greeting failed");

    ZBytes command = x.Client().User(login);
    if (x.Step(command) != ZPOP3Client::kOk) return Fail(error, "POP3 USER rejected");
    command = x.Client().Pass(password);
    if (x.Step(command) != ZPOP3Client::kOk || x.Client().State() != ZPOP3Client::kTransaction)
        return Fail(error, "POP3 PASS rejected");
    command = x.Client().Stat();
    x.Step(command);
    // With a status text of "2 320" the total is 2; at 0 the loop in RetrieveAll does not run.
    context.total = LeadingNumber(x.Client().StatusText().CStr());
    command = x.Client().List();
    x.Step(command);
    RetrieveAll(x, context);
    // Must follow the DELEs: in POP3 they only mark messages, and the removal happens at QUIT.
    command = x.Client().Quit();
    x.Step(command);

    ZString summary;
    ZString::Format(summary, "POP3 收取完成: STAT=%d, RETR=%d (保留服务器副本=%s)", context.total,
                    context.count, account.keepCopyOnServer ? "是" : "否");
    EMProtocol::FillTrace(trace, "tr-pop3-", account, "POP3",
                          HostOr(account.recvHost, kEMDemoPop3Host), PortOr(account.recvPort, 995),
                          account.recvSecurity, true, startMs, summary, transcript);
    return true;
}
