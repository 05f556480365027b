// The POP3 sync of a real server: connect (STLS with one TLS 1.2 retry on a
// new connection), authenticate, STAT, then by UIDL up to capacity messages
// the store does not hold, newest first; without UIDL the newest capacity
// messages. Nothing is ever deleted on the server.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobTexts.h"
#include "EMMessage.h"
#include "EMPop3Session.h"
#include "EMProtocolText.h"
#include "EMReplyReaders.h"
#include "EMSyncSteps.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kRetrTimeoutMs = 12000;
constexpr uint32_t kQuitTimeoutMs = 2500;

bool Greeting(EMPop3Session& s, const char* failText) {
    if (s.channel.ReadPop3Reply(s.engine, s.context.transcript, kEMPop3ReplyTimeoutMs, true) ==
        ZPOP3Client::kGreeting)
        return true;
    return s.Fail(failText);
}

bool StlsAttempt(EMPop3Session& s, const char* host, uint16_t port, int32_t attempt, bool* retry) {
    *retry = false;
    EMSyncJobContext& c = s.context;
    ZPOP3Client fresh;
    ZPOP3Client::MoveAssign(s.engine, fresh);
    if (!s.channel.ConnectPlain(*c.frame.account, host, port, c.transcript, &c.frame.error))
        return false;
    if (!Greeting(s, kEMTextPop3StartTlsNoGreeting)) return false;
    c.transcript.AppendCString("C: STLS\n");
    static const char kStls[] = "STLS\r\n";
    if (!s.channel.WriteAll(reinterpret_cast<const uint8_t*>(kStls), 6, kEMPop3ReplyTimeoutMs) ||
        s.channel.ReadPop3Reply(s.engine, c.transcript, kEMPop3ReplyTimeoutMs, true) !=
            ZPOP3Client::kOk) {
        ZString text;
        ZString::Format(text, kEMTextPop3StlsRefused, s.engine.StatusText().CStr());
        return s.Fail(text.CStr());
    }
    uint32_t held = s.engine.BufferedLength();
    s.engine.DiscardBuffered();
    return EMProtocol::UpgradeAttempt(s.channel, *c.frame.account, host, port, attempt, held,
                                      "STLS", c.transcript, &c.frame.error, retry);
}

bool Connect(EMPop3Session& s) {
    const EMAccount& account = *s.context.frame.account;
    const char* host = account.recvHost.CStr();
    uint16_t port = EMProtocol::Pop3Port(account);
    if (account.recvSecurity == kEMSecurityStartTls) {
        bool retry = false;
        if (StlsAttempt(s, host, port, 0, &retry)) return true;
        return retry && StlsAttempt(s, host, port, 1, &retry);
    }
    ZString& t = s.context.transcript;
    ZString* error = &s.context.frame.error;
    bool connected = account.recvSecurity == kEMSecurityPlain
                         ? s.channel.ConnectPlain(account, host, port, t, error)
                         : s.channel.ConnectTls(account, host, port, t, error);
    return connected && Greeting(s, kEMTextPop3NoGreeting);
}

void Stat(EMPop3Session& s) {
    ZBytes stat = s.engine.Stat();
    s.Round(stat, nullptr, kEMPop3ReplyTimeoutMs);
    long total = strtol(s.engine.StatusText().CStr(), nullptr, 10);
    s.context.total = total > 0 && total <= 0x7FFFFFFF ? int32_t(total) : 0;
}

// RETR of one message; false when the reply is no complete message.
bool Retrieve(EMPop3Session& s, int32_t number, ZBytes* bytes) {
    ZBytes retr = s.engine.Retr(number);
    EMProtocol::AppendTranscriptLines(s.context.transcript, "C: ", retr.Data(), retr.Size(),
                                      nullptr);
    if (retr.IsNull() || !s.channel.WriteAll(retr, kRetrTimeoutMs)) return false;
    if (s.channel.ReadPop3Reply(s.engine, s.context.transcript, kRetrTimeoutMs, false) !=
        ZPOP3Client::kMultiLine)
        return true;
    *bytes = s.engine.Body();
    EMProtocol::AppendFormat(s.context.transcript, "S: +OK %u octets (RETR %d)\n",
                             unsigned(bytes->Size()), number);
    return true;
}

void Keep(EMPop3Session& s, const ZBytes& bytes, const char* uidl, int32_t number) {
    EMMessage message;
    if (!EMParseSyncedMessage(bytes, *s.context.frame.account, &message)) return;
    if (uidl)
        ZString::Format(message.uid, "pop3-uidl-%s", uidl);
    else if (!message.messageId.IsEmpty())
        ZString::Format(message.uid, "pop3-%s", message.messageId.CStr());
    else
        ZString::Format(message.uid, "pop3-seq-%d-%lld", number,
                        static_cast<long long>(message.dateSec));
    EMKeepSyncedMessage(s.context, message, bytes);
}

bool Held(const EMSyncJobContext& c, const char* uidl) {
    if (!c.state || !c.state->pop3Uids) return false;
    char uid[96];
    snprintf(uid, sizeof uid, "pop3-uidl-%s", uidl);
    for (int32_t i = 0; i < c.state->pop3UidCount; i++)
        if (c.state->pop3Uids[i].Compare(uid) == 0) return true;
    return false;
}

bool Room(const EMSyncJobContext& c) {
    return c.count < c.capacity && !EMProtocol::IsJobCancelled();
}

// By UIDL, newest first, held ones skipped; false when the server has no UIDL.
bool FetchByUidl(EMPop3Session& s) {
    ZBytes uidl = s.engine.Uidl();
    int32_t result = s.Round(uidl, nullptr, kEMPop3ReplyTimeoutMs, false);
    if (result == ZPOP3Client::kErr)
        EMProtocol::AppendFormat(s.context.transcript, "S: -ERR %s\n",
                                 s.engine.StatusText().CStr());
    if (result != ZPOP3Client::kMultiLine) return false;
    ZArray entries = {};
    EMProtocol::ParseUidlListing(s.engine.Body(), &entries);
    EMProtocol::AppendFormat(s.context.transcript, "S: +OK (%u UIDL lines)\n", entries.count);
    const EMProtocol::EMUidlEntry* all = static_cast<const EMProtocol::EMUidlEntry*>(entries.data);
    int32_t skipped = 0;
    for (int64_t i = int64_t(entries.count) - 1; i >= 0 && Room(s.context); i--) {
        if (Held(s.context, all[i].uidl)) {
            skipped++;
            continue;
        }
        ZBytes bytes;
        if (!Retrieve(s, all[i].number, &bytes)) break;
        Keep(s, bytes, all[i].uidl, all[i].number);
    }
    entries.FreeData();
    if (skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced UIDLs\n", skipped);
    return true;
}

void FetchNewest(EMPop3Session& s) {
    int32_t total = s.context.total;
    int32_t first = s.context.capacity < total ? total - s.context.capacity + 1 : 1;
    for (int32_t n = total; n >= first && Room(s.context); n--) {
        ZBytes bytes;
        if (!Retrieve(s, n, &bytes)) break;
        Keep(s, bytes, nullptr, n);
    }
}

} // namespace

bool EMPop3Sync(EMSyncJobContext& context, EMMailChannel& channel) {
    EMPop3Session s(context, channel);
    if (!Connect(s) || !EMPop3Authenticate(s)) return false;
    Stat(s);
    if (!context.testOnly && context.total >= 1 && context.messages && context.capacity >= 1 &&
        !FetchByUidl(s))
        FetchNewest(s);
    if (!EMProtocol::IsJobCancelled()) {
        ZBytes quit = s.engine.Quit();
        s.Round(quit, nullptr, kQuitTimeoutMs);
    }
    channel.Close();
    return true;
}
