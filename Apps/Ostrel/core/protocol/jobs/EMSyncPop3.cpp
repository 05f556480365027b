// The POP3 sync of a real server: connect (STLS with one TLS 1.2 retry on a
// new connection), authenticate, STAT, then up to capacity messages the
// store does not hold, newest first. A message is known by its UIDL, or on
// a server without UIDL by a digest of its header block: a message number
// shifts when another client deletes mail, and list copies share one
// Message-ID. Nothing is ever deleted on the server.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobTexts.h"
#include "EMMessage.h"
#include "EMPop3Session.h"
#include "EMProtocolText.h"
#include "EMReplyReaders.h"
#include "EMSyncSteps.h"
#include "ZAscii.h"
#include "ZSha256.h"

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

// RETR n, or TOP n 0 with top: *result the engine's answer, *bytes the
// body of a complete one. False when the command cannot be written.
bool Fetch(EMPop3Session& s, int32_t number, bool top, ZBytes* bytes, int32_t* result) {
    ZBytes command = top ? s.engine.Top(number, 0) : s.engine.Retr(number);
    if (!top)
        EMProtocol::AppendTranscriptLines(s.context.transcript, "C: ", command.Data(),
                                          command.Size(), nullptr);
    if (command.IsNull() || !s.channel.WriteAll(command, kRetrTimeoutMs)) return false;
    *result = s.channel.ReadPop3Reply(s.engine, s.context.transcript, kRetrTimeoutMs, false);
    if (*result != ZPOP3Client::kMultiLine) return true;
    *bytes = s.engine.Body();
    if (!top)
        EMProtocol::AppendFormat(s.context.transcript, "S: +OK %u octets (RETR %d)\n",
                                 unsigned(bytes->Size()), number);
    return true;
}

// RETR of one message; false when the command cannot be written.
bool Retrieve(EMPop3Session& s, int32_t number, ZBytes* bytes) {
    int32_t result = 0;
    return Fetch(s, number, false, bytes, &result);
}

void Keep(EMPop3Session& s, const ZBytes& bytes, const ZString& key) {
    EMMessage message;
    if (!EMParseSyncedMessage(bytes, *s.context.frame.account, &message)) return;
    message.uid = key;
    EMKeepSyncedMessage(s.context, message, bytes);
}

bool Held(const EMSyncJobContext& c, const ZString& key) {
    if (!c.state || !c.state->pop3Uids) return false;
    for (int32_t i = 0; i < c.state->pop3UidCount; i++)
        if (c.state->pop3Uids[i] == key) return true;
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
        ZString key;
        ZString::Format(key, "pop3-uidl-%s", all[i].uidl);
        if (Held(s.context, key)) {
            skipped++;
            continue;
        }
        ZBytes bytes;
        if (!Retrieve(s, all[i].number, &bytes)) break;
        Keep(s, bytes, key);
    }
    entries.FreeData();
    if (skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced UIDLs\n", skipped);
    return true;
}

// The header block's digest, hex, and which of the identical blocks met
// in this walk (newest first) it is: two copies of one message both arrive.
class HeadKeys {
public:
    ~HeadKeys() { m_seen.FreeData(); }

    ZString KeyOf(const ZBytes& message) {
        int64_t length = EMProtocol::HeaderBlockLength(message.Data(), message.Size());
        uint8_t full[32];
        ZSha256::Hash(message.Data(), int32_t(length), full);
        Digest d;
        memcpy(d.bytes, full, sizeof d.bytes);
        int32_t copies = 1;
        for (uint32_t i = 0; i < m_seen.count; i++)
            copies += memcmp(static_cast<const Digest*>(m_seen.data)[i].bytes, d.bytes,
                             sizeof d.bytes) == 0;
        if (m_seen.data || m_seen.Init(sizeof(Digest), 64)) m_seen.Push(&d);
        char hex[33];
        ZAscii::HexEncode(d.bytes, sizeof d.bytes, hex);
        hex[32] = 0;
        ZString key;
        if (copies == 1)
            ZString::Format(key, "pop3-head-%s", hex);
        else
            ZString::Format(key, "pop3-head-%s-%d", hex, copies);
        return key;
    }

private:
    struct Digest {
        uint8_t bytes[16];
    };
    ZArray m_seen = {};
};

// Without UIDL: newest first, each message's key from its header block
// (TOP n 0; the RETR itself once the server refuses TOP), held ones
// skipped, so later syncs reach what earlier ones left behind.
void FetchByHeaders(EMPop3Session& s) {
    HeadKeys keys;
    bool top = true;
    int32_t skipped = 0;
    for (int32_t n = s.context.total; n >= 1 && Room(s.context); n--) {
        ZBytes head, bytes;
        int32_t result = 0;
        if (top && !Fetch(s, n, true, &head, &result)) break;
        if (top && result == ZPOP3Client::kErr) {
            top = false;
            EMProtocol::AppendFormat(s.context.transcript, "C: TOP %d 0\nS: -ERR %s\n", n,
                                     s.engine.StatusText().CStr());
        }
        if (!top) {
            if (!Retrieve(s, n, &bytes)) break;
            if (bytes.Size() == 0) continue;
            head = bytes;
        }
        if (head.Size() == 0) continue;
        ZString key = keys.KeyOf(head);
        if (Held(s.context, key)) {
            skipped++;
            continue;
        }
        if (bytes.Size() == 0 && !Retrieve(s, n, &bytes)) break;
        Keep(s, bytes, key);
    }
    if (skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced messages (by header "
                                 "digest)\n",
                                 skipped);
}

} // namespace

bool EMPop3Sync(EMSyncJobContext& context, EMMailChannel& channel) {
    EMPop3Session s(context, channel);
    if (!Connect(s) || !EMPop3Authenticate(s)) return false;
    Stat(s);
    if (!context.testOnly && context.total >= 1 && context.messages && context.capacity >= 1 &&
        !FetchByUidl(s))
        FetchByHeaders(s);
    if (!EMProtocol::IsJobCancelled()) {
        ZBytes quit = s.engine.Quit();
        s.Round(quit, nullptr, kQuitTimeoutMs);
    }
    channel.Close();
    return true;
}
