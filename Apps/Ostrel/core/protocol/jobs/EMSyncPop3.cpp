// The POP3 sync of a real server: connect (STLS with one TLS 1.2 retry on a
// new connection), authenticate, STAT, then up to capacity messages the
// store does not hold, newest first. A message is known by its UIDL, or on
// a server without UIDL by a digest of its header block (EMPop3Keys.h): a
// message number shifts when another client deletes mail, and list copies
// share one Message-ID. Nothing is ever deleted on the server.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMJobTexts.h"
#include "EMPop3Session.h"
#include "EMProtocolText.h"
#include "EMReplyReaders.h"

#include <cstdlib>

namespace {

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
    for (int64_t i = int64_t(entries.count) - 1; i >= 0 && s.Room(); i--) {
        ZString key;
        ZString::Format(key, "pop3-uidl-%s", all[i].uidl);
        if (s.Held(key)) {
            skipped++;
            continue;
        }
        ZBytes bytes;
        if (!s.Retrieve(all[i].number, &bytes)) break;
        s.Keep(bytes, key);
    }
    entries.FreeData();
    if (skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced UIDLs\n", skipped);
    return true;
}

} // namespace

bool EMPop3Sync(EMSyncJobContext& context, EMMailChannel& channel) {
    EMPop3Session s(context, channel);
    if (!Connect(s) || !EMPop3Authenticate(s)) return false;
    Stat(s);
    if (!context.testOnly && context.total >= 1 && context.messages && context.capacity >= 1 &&
        !FetchByUidl(s))
        EMPop3FetchByHeaders(s);
    if (!EMProtocol::IsJobCancelled()) {
        ZBytes quit = s.engine.Quit();
        s.Round(quit, nullptr, kQuitTimeoutMs);
    }
    channel.Close();
    return true;
}
