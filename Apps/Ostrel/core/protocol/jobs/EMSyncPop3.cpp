// The POP3 sync of a real server: connect (STLS with one TLS 1.2 retry on a
// new connection), authenticate, STAT, then up to capacity messages the
// store does not hold, newest first. A message is known by its UIDL, or on
// a server without UIDL by a digest of its header block (EMPop3Keys.h): a
// message number shifts when another client deletes mail, and list copies
// share one Message-ID. Nothing is ever deleted on the server.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobTexts.h"
#include "EMMessage.h"
#include "EMPop3Keys.h"
#include "EMPop3Session.h"
#include "EMProtocolText.h"
#include "EMReplyReaders.h"
#include "EMSyncSteps.h"

#include <cstdlib>
#include <new>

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

bool HeldUnder(const EMSyncJobContext& c, const EMPop3Digest& head, const EMPop3Digest* whole) {
    ZString key;
    EMProtocol::Pop3HeadKey(key, head, whole);
    return Held(c, key);
}

// What the first walk learns, newest first: each message's header digest
// (heads), and in seen its number, without TOP its whole digest too, and
// the bytes of a message the store may not hold, kept for the second walk.
class Scan {
public:
    struct Seen {
        int32_t number;
        int32_t keptAt; // in kept, or -1
        bool hasWhole;
        EMPop3Digest whole;
    };

    ~Scan() {
        heads.FreeData();
        seen.FreeData();
        delete[] kept;
    }
    bool Init(int32_t capacity) {
        kept = new (std::nothrow) ZBytes[size_t(capacity)];
        return kept && heads.Init(sizeof(EMPop3Digest), 64) && seen.Init(sizeof(Seen), 64);
    }
    const EMPop3Digest& Head(uint32_t i) const { return static_cast<EMPop3Digest*>(heads.data)[i]; }
    Seen& At(uint32_t i) { return static_cast<Seen*>(seen.data)[i]; }

    // The header digests, newest first: TOP n 0, or the RETR itself once
    // the server refuses TOP. The walk stops once it has met capacity
    // messages the store holds by no key, unless it met one held by the
    // bare key of its header digest: only the whole maildrop shows whether
    // a look-alike of it is there. False when the conversation broke off.
    bool Walk(EMPop3Session& s, const EMProtocol::EMPop3LookAlikes& byStore) {
        bool top = true;
        int32_t fresh = 0;
        bool heldByHead = false;
        for (int32_t n = s.context.total; n >= 1; n--) {
            if (fresh >= s.context.capacity && !heldByHead) break;
            if (EMProtocol::IsJobCancelled()) return false;
            ZBytes bytes;
            int32_t result = 0;
            if (top && !Fetch(s, n, true, &bytes, &result)) return false;
            if (top && result == ZPOP3Client::kErr) {
                top = false;
                EMProtocol::AppendFormat(s.context.transcript, "C: TOP %d 0\nS: -ERR %s\n", n,
                                         s.engine.StatusText().CStr());
            }
            if (!top && !Retrieve(s, n, &bytes)) return false;
            if (bytes.Size() == 0) continue;
            EMPop3Digest head = EMProtocol::Pop3HeadDigest(bytes);
            Seen m = {n, -1, !top, {}};
            if (!top) m.whole = EMProtocol::Pop3WholeDigest(bytes);
            if (!byStore.Shared(head)) {
                if (HeldUnder(s.context, head, nullptr)) {
                    heldByHead = true;
                } else if (fresh++ < s.context.capacity && !top) {
                    m.keptAt = fresh - 1;
                    kept[m.keptAt] = static_cast<ZBytes&&>(bytes);
                }
            }
            if (!heads.Push(&head) || !seen.Push(&m)) return false;
        }
        return true;
    }

    ZArray heads = {};
    ZArray seen = {};
    ZBytes* kept = nullptr;
};

// Newest first, what the store does not hold: a message is keyed by its
// header digest, or where look-alikes share it by its whole bytes too
// (their RETR, also when held, is the price of telling them apart).
void FetchUnheld(EMPop3Session& s, Scan& scan, const EMProtocol::EMPop3LookAlikes& lookAlikes) {
    int32_t skipped = 0;
    for (uint32_t i = 0; i < scan.seen.count && Room(s.context); i++) {
        Scan::Seen& m = scan.At(i);
        ZBytes bytes;
        if (m.keptAt >= 0) bytes = static_cast<ZBytes&&>(scan.kept[m.keptAt]);
        bool shared = lookAlikes.Shared(scan.Head(i));
        if (shared && !m.hasWhole) {
            if (!Retrieve(s, m.number, &bytes)) break;
            if (bytes.Size() == 0) continue;
            m.whole = EMProtocol::Pop3WholeDigest(bytes);
        }
        ZString key;
        EMProtocol::Pop3HeadKey(key, scan.Head(i), shared ? &m.whole : nullptr);
        if (Held(s.context, key)) {
            skipped++;
            continue;
        }
        if (bytes.Size() == 0 && !Retrieve(s, m.number, &bytes)) break;
        if (bytes.Size() > 0) Keep(s, bytes, key);
    }
    if (skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced messages (by header "
                                 "digest)\n",
                                 skipped);
}

// Without UIDL: first the header digests, for which messages look alike
// (on the server or to a key the store holds), then the fetch; held ones
// are skipped, so later syncs reach what earlier ones left behind.
void FetchByHeaders(EMPop3Session& s) {
    const EMSyncState* state = s.context.state;
    const ZString* held = state ? state->pop3Uids : nullptr;
    int32_t heldCount = held ? state->pop3UidCount : 0;
    Scan scan;
    EMProtocol::EMPop3LookAlikes byStore, lookAlikes;
    if (!scan.Init(s.context.capacity) || !byStore.Build(nullptr, 0, held, heldCount) ||
        !scan.Walk(s, byStore) ||
        !lookAlikes.Build(static_cast<const EMPop3Digest*>(scan.heads.data),
                          int32_t(scan.heads.count), held, heldCount))
        return;
    FetchUnheld(s, scan, lookAlikes);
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
