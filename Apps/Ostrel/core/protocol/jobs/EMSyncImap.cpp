// The IMAP sync of a real server: open, LIST for the special folders,
// SELECT INBOX (EXISTS, UIDVALIDITY), one UID SEARCH ALL (as ranges when
// the server has ESEARCH: a large inbox is a few bytes), then up to
// capacity UIDs the store does not hold, newest first, each by its own
// UID FETCH, several in flight.
// Message bodies never go to the transcript: one summary line each.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMImapSteps.h"
#include "EMImapText.h"
#include "EMJobTexts.h"
#include "EMJobTimeouts.h"
#include "EMMailChannel.h"
#include "EMMessage.h"
#include "EMProtocolText.h"
#include "EMReplyReaders.h"
#include "EMSyncJob.h"
#include "EMSyncSteps.h"
#include "ZAlloc.h"
#include "ZIMAPClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kListTimeoutMs = 6000;
constexpr uint32_t kSelectTimeoutMs = 8000;
constexpr uint32_t kSearchTimeoutMs = 10000;
constexpr uint32_t kLogoutTimeoutMs = 2500;

struct ImapSync {
    ImapSync(EMSyncJobContext& c, EMMailChannel& ch) : context(c), channel(ch) {}
    EMSyncJobContext& context;
    EMMailChannel& channel;
    ZIMAPClient engine;
    ZString capabilities; // as the login's completion gave them
    uint32_t uidValidity = 0;
    bool reset = false; // the mailbox's UIDVALIDITY differs from the known one
    ZArray paired = {}; // after a reset: old UID, new UID of stored messages
    int32_t knownCount = 0;
    ~ImapSync() { paired.FreeData(); }
};

int32_t Round(ImapSync& s, ZBytes& command, uint32_t timeoutMs, bool logReply) {
    if (command.IsNull()) return ZIMAPClient::kFailed;
    EMProtocol::AppendTranscriptLines(s.context.transcript, "C: ", command.Data(), command.Size(),
                                      nullptr);
    bool written = s.channel.WriteAll(command, timeoutMs);
    command.SecureRelease();
    if (!written) return ZIMAPClient::kFailed;
    return s.channel.ReadImapReply(s.engine, s.context.transcript, timeoutMs, logReply);
}

void DiscoverFolders(ImapSync& s) {
    if (!s.context.folderNames || EMProtocol::IsJobCancelled()) return;
    ZBytes list = s.engine.List("", "*");
    s.engine.SetUntaggedLimit(ZIMAPClient::kMaxUntaggedLimit);
    if (Round(s, list, kListTimeoutMs, true) == ZIMAPClient::kOk)
        EMProtocol::DetectFolderRole(s.engine, s.context.folderNames);
}

uint32_t Number(const char* text) {
    unsigned long long value = strtoull(text, nullptr, 10);
    return value <= 0xFFFFFFFFull ? uint32_t(value) : 0;
}

// EXISTS and UIDVALIDITY of the SELECT reply.
void ReadSelect(ImapSync& s) {
    bool exists = false;
    for (int32_t i = 0; i < s.engine.UntaggedCount(); i++) {
        const ZString& line = s.engine.UntaggedLine(i);
        if (!exists && line.Find("EXISTS") >= 0) {
            uint32_t total = Number(line.CStr());
            s.context.total = total > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(total);
            exists = true;
        }
        int32_t at = line.Find("[UIDVALIDITY ");
        if (at >= 0 && !s.uidValidity) s.uidValidity = Number(line.CStr() + at + 13);
    }
}

bool Select(ImapSync& s) {
    ZBytes select = s.engine.Select("INBOX");
    if (Round(s, select, kSelectTimeoutMs, true) == ZIMAPClient::kOk &&
        s.engine.State() == ZIMAPClient::kSelected) {
        ReadSelect(s);
        return true;
    }
    ZString::Format(s.context.frame.error, kEMTextImapSelectRefused, s.engine.StatusText().CStr());
    s.channel.Close();
    return false;
}

// The inbox's UIDs, ascending and unique, into uids.
bool SearchAll(ImapSync& s, ZArray* uids) {
    bool ranges = EMProtocol::ListHasWord(s.capabilities, "ESEARCH");
    ZBytes search = s.engine.Command("UID", ranges ? "SEARCH RETURN (ALL) ALL" : "SEARCH ALL");
    if (Round(s, search, kSearchTimeoutMs, false) != ZIMAPClient::kOk) {
        ZString::Format(s.context.frame.error, kEMTextImapSearchRefused,
                        s.engine.StatusText().CStr());
        return false;
    }
    // No more UIDs than messages: what SELECT counted, with room for mail
    // arriving since.
    uint32_t limit = uint32_t(s.context.total) + 65536;
    for (int32_t i = 0; i < s.engine.UntaggedCount(); i++) {
        const ZString* line = &s.engine.UntaggedLine(i);
        uint32_t room = limit > uids->count ? limit - uids->count : 0;
        if (ranges ? !EMProtocol::ParseEsearchUids(line, 1, room, uids)
                   : !EMProtocol::ParseSearchUids(line, 1, uids)) {
            ZString::Format(s.context.frame.error, kEMTextImapSearchRefused, kEMTextImapBadUidList);
            return false;
        }
    }
    uint32_t* first = static_cast<uint32_t*>(uids->data);
    std::sort(first, first + uids->count);
    uids->count = uint32_t(std::unique(first, first + uids->count) - first);
    EMProtocol::AppendFormat(s.context.transcript, "S: * SEARCH (%u UIDs)\nS: %s OK %s\n",
                             uids->count, s.engine.CompletedTag().CStr(),
                             s.engine.StatusText().CStr());
    return true;
}

// The known UIDs, sorted, when they belong to the mailbox's UIDVALIDITY;
// after a reset the new UIDs of the stored messages paired with the
// server's. Null (none known) when there are none or no memory.
uint32_t* SortedKnown(ImapSync& s) {
    const EMSyncJobContext& c = s.context;
    s.knownCount = 0;
    const uint32_t* from = c.knownUids;
    int32_t count = c.knownUids && c.knownCount > 0 ? c.knownCount : 0;
    if (s.reset) {
        // The pairs are old UID, new UID: every second value.
        from = s.paired.data ? static_cast<const uint32_t*>(s.paired.data) + 1 : nullptr;
        count = int32_t(s.paired.count / 2);
    }
    if (!from || count <= 0) return nullptr;
    uint32_t* sorted = static_cast<uint32_t*>(ZMalloc(uint64_t(count) * 4));
    if (!sorted) return nullptr;
    int32_t step = s.reset ? 2 : 1;
    for (int32_t i = 0; i < count; i++)
        sorted[i] = from[int64_t(i) * step];
    std::sort(sorted, sorted + count);
    s.knownCount = count;
    return sorted;
}

// A new UIDVALIDITY: the server's envelopes (no bodies) paired with the
// stored messages'. False when they cannot be read: nothing is fetched
// then, since every stored message would look new.
bool Renumber(ImapSync& s) {
    EMSyncState* state = s.context.state;
    s.reset = state && state->uidValidity && s.uidValidity && state->uidValidity != s.uidValidity;
    if (!s.reset) return true;
    s.paired.Init(4, 0);
    if (!state->envelopes || state->envelopeCount <= 0) {
        state->uidValidityChanged = true;
        return true;
    }
    ZBytes fetch = s.engine.Command("UID", "FETCH 1:* (UID RFC822.SIZE BODY.PEEK[HEADER.FIELDS "
                                           "(MESSAGE-ID)])");
    s.engine.SetUntaggedLimit(ZIMAPClient::kMaxUntaggedLimit);
    if (Round(s, fetch, kSearchTimeoutMs, false) != ZIMAPClient::kOk ||
        !EMSyncPairEnvelopes(s.engine, *state, &s.paired)) {
        ZString::Format(s.context.frame.error, kEMTextImapRenumberFailed,
                        s.engine.StatusText().CStr());
        return false;
    }
    state->uidValidityChanged = true;
    EMProtocol::AppendFormat(s.context.transcript, "S: * FETCH (%d envelopes)\nS: %s OK %s\n",
                             s.engine.UntaggedCount(), s.engine.CompletedTag().CStr(),
                             s.engine.StatusText().CStr());
    EMProtocol::AppendFormat(
        s.context.transcript, "P: [UIDVALIDITY %u -> %u] %u of %d stored messages found again\n",
        state->uidValidity, s.uidValidity, s.paired.count / 2, state->envelopeCount);
    for (uint32_t i = 0; state->renumbered && i < s.paired.count; i++)
        if (!state->renumbered->Push(static_cast<uint32_t*>(s.paired.data) + i)) return false;
    return true;
}

struct Fetched {
    uint32_t sequence = 0;
    bool seen = false, flagged = false;
    ZBytes bytes;
};

// The UID FETCH commands written and not yet answered: kept in flight so
// the server streams messages back to back instead of one per round trip.
// Topped up only once half are answered, all new commands in one write:
// one record for the server to open instead of one per command.
struct FetchWindow {
    static constexpr int32_t kSize = ZIMAPClient::kMaxPipelined;
    static constexpr int32_t kRefillAt = kSize / 2;
    struct Open {
        uint32_t tag = 0;
        uint32_t uid = 0;
        Fetched fetched;
    };
    Open open[kSize];
    int32_t count = 0;
    int32_t smallest = 0; // bytes of the smallest message so far
};

// The commands of one top-up, written together.
struct FetchBatch {
    static constexpr int32_t kMaxLine = 96;
    uint8_t bytes[FetchWindow::kSize * kMaxLine];
    int32_t length = 0;
};

// While answers stream in, a read waits for what the open commands will
// surely bring, as far as the smallest message so far tells, rather than
// waking for every segment; the hold covers a guess that was too high.
constexpr int32_t kMaxLowWater = 64 * 1024;
constexpr uint32_t kLowWaterHoldMs = 2;

int32_t LowWater(const FetchWindow& w) {
    int64_t expected = int64_t(w.count) * w.smallest;
    return expected < kMaxLowWater ? int32_t(expected) : kMaxLowWater;
}

// The FETCH lines of the last response, each to the open command of its
// UID: a server may run pipelined FETCHes together and send a message's
// data before an earlier command's completion. Of several lines of one UID,
// the first with a literal gives the bytes.
void Collect(ImapSync& s, FetchWindow& w) {
    const ZIMAPClient& engine = s.engine;
    for (int32_t i = 0; i < engine.UntaggedCount(); i++) {
        const ZString& line = engine.UntaggedLine(i);
        uint32_t uid = 0;
        bool seen = false, flagged = false;
        if (!EMProtocol::ParseFetchFlags(line, &uid, &seen, &flagged)) continue;
        for (int32_t k = 0; k < w.count; k++) {
            Fetched& f = w.open[k].fetched;
            if (w.open[k].uid != uid || !f.bytes.IsNull()) continue;
            f.sequence = Number(line.CStr());
            f.seen = seen;
            f.flagged = flagged;
            int32_t at = 0, length = 0;
            if (EMProtocol::FindBodyLiteral(line, &at, &length))
                s.context.bodies.Raw(f.bytes, reinterpret_cast<const uint8_t*>(line.CStr()) + at,
                                     length);
        }
    }
}

void Keep(ImapSync& s, uint32_t uid, const Fetched& f) {
    EMMessage message;
    if (!EMParseSyncedMessage(f.bytes, *s.context.frame.account, &message)) return;
    message.remoteFolder.AssignCString("INBOX");
    message.imapUid = uid;
    message.imapUidValidity = s.uidValidity;
    message.isRead = f.seen;
    message.isStarred = f.flagged;
    ZString::Format(message.uid, "imap-uid-%u", uid);
    EMKeepSyncedMessage(s.context, message, f.bytes);
}

bool QueueFetch(ImapSync& s, FetchWindow& w, FetchBatch& batch, uint32_t uid) {
    char arguments[64];
    snprintf(arguments, sizeof arguments, "FETCH %u (UID FLAGS BODY.PEEK[])", uid);
    ZBytes fetch = s.engine.Pipelined("UID", arguments);
    if (fetch.IsNull() || fetch.Size() > FetchBatch::kMaxLine) return false;
    EMProtocol::AppendTranscriptLines(s.context.transcript, "C: ", fetch.Data(), fetch.Size(),
                                      nullptr);
    memcpy(batch.bytes + batch.length, fetch.Data(), size_t(fetch.Size()));
    batch.length += fetch.Size();
    w.open[w.count].tag = s.engine.TagCounter();
    w.open[w.count++].uid = uid;
    return true;
}

// The command that just completed, taken out of the window.
FetchWindow::Open TakeCompleted(const ImapSync& s, FetchWindow& w) {
    uint32_t tag = Number(s.engine.CompletedTag().CStr() + 1); // after the "A"
    for (int32_t i = 0; i < w.count; i++) {
        if (w.open[i].tag != tag) continue;
        FetchWindow::Open done = w.open[i];
        w.open[i] = w.open[--w.count];
        w.open[w.count] = FetchWindow::Open();
        return done;
    }
    return FetchWindow::Open();
}

// One completion of the window; false when nothing more can be read. A
// refused FETCH sets refused: no more commands, the open ones still drain.
bool ReceiveOne(ImapSync& s, FetchWindow& w, bool* refused) {
    int32_t result = s.channel.ReadImapReply(s.engine, s.context.transcript,
                                             EMProtocol::JobTimeouts().imapFetchMs, false);
    if (result != ZIMAPClient::kOk && result != ZIMAPClient::kNo && result != ZIMAPClient::kBad)
        return false;
    Collect(s, w);
    FetchWindow::Open done = TakeCompleted(s, w);
    if (result != ZIMAPClient::kOk) {
        EMProtocol::AppendFormat(
            s.context.transcript, "S: %s %s %s\n", s.engine.CompletedTag().CStr(),
            result == ZIMAPClient::kNo ? "NO" : "BAD", s.engine.StatusText().CStr());
        *refused = true;
        return true;
    }
    const Fetched& f = done.fetched;
    int32_t size = f.bytes.Size();
    if (size > 0 && (w.smallest == 0 || size < w.smallest)) w.smallest = size;
    EMProtocol::AppendFormat(s.context.transcript,
                             "S: * %u FETCH (UID %u BODY[] {%u bytes})\n"
                             "S: %s OK %s\n",
                             f.sequence, done.uid, unsigned(f.bytes.Size()),
                             s.engine.CompletedTag().CStr(), s.engine.StatusText().CStr());
    Keep(s, done.uid, f);
    return true;
}

// The next UID not known, going down from *next; 0 when none is left.
uint32_t NextWanted(const ImapSync& s, const uint32_t* known, const ZArray& uids, int64_t* next,
                    int32_t* skipped) {
    const uint32_t* all = static_cast<const uint32_t*>(uids.data);
    for (; *next >= 0; (*next)--) {
        if (!EMSortedHas(known, s.knownCount, all[*next])) return all[(*next)--];
        (*skipped)++;
    }
    return 0;
}

// How many of the UIDs the sync wants: those not known, at most capacity.
int32_t WantedCount(const ImapSync& s, const uint32_t* known, const ZArray& uids) {
    const uint32_t* all = static_cast<const uint32_t*>(uids.data);
    int32_t wanted = 0;
    for (uint32_t i = 0; i < uids.count && wanted < s.context.capacity; i++)
        if (!EMSortedHas(known, s.knownCount, all[i])) wanted++;
    return wanted;
}

// Newest first, up to capacity UIDs not known; the rest wait for later
// syncs. The window is refilled as answers come, never past capacity.
// False when the connection was cut or stalled with answers outstanding:
// what arrived whole stays, and the error says how much that was.
bool FetchNew(ImapSync& s, const ZArray& uids) {
    uint32_t* known = SortedKnown(s);
    int32_t wanted = WantedCount(s, known, uids);
    int64_t next = int64_t(uids.count) - 1;
    int32_t skipped = 0;
    FetchWindow w;
    bool refused = false, cut = false;
    for (;;) {
        FetchBatch batch;
        bool topUp = w.count <= FetchWindow::kRefillAt;
        while (topUp && !refused && w.count < FetchWindow::kSize &&
               s.context.count + w.count < s.context.capacity && !EMProtocol::IsJobCancelled()) {
            uint32_t uid = NextWanted(s, known, uids, &next, &skipped);
            if (!uid) break;
            if (!QueueFetch(s, w, batch, uid)) {
                cut = true;
                break;
            }
        }
        if (!cut && batch.length > 0 &&
            !s.channel.WriteAll(batch.bytes, batch.length, EMProtocol::JobTimeouts().imapFetchMs))
            cut = true;
        if (cut || w.count == 0 || EMProtocol::IsJobCancelled()) break;
        s.channel.SetReadLowWater(LowWater(w), kLowWaterHoldMs);
        if (!ReceiveOne(s, w, &refused)) {
            cut = true;
            break;
        }
    }
    s.channel.SetReadLowWater(1, 0);
    ZFree(known);
    // Messages whose bytes came whole with another command's answer (a
    // server may run pipelined FETCHes together) count as arrived.
    for (int32_t k = 0; cut && k < w.count; k++)
        if (!w.open[k].fetched.bytes.IsNull()) Keep(s, w.open[k].uid, w.open[k].fetched);
    if (skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced UIDs\n", skipped);
    if (!cut || EMProtocol::IsJobCancelled()) return true;
    ZString::Format(s.context.frame.error, kEMTextImapFetchCut, wanted, s.context.count);
    return false;
}

bool Wanted(const EMSyncJobContext& c) {
    return !c.testOnly && c.total > 0 && c.messages && c.capacity > 0;
}

} // namespace

bool EMSortedHas(const uint32_t* sorted, int32_t count, uint32_t uid) {
    return sorted && std::binary_search(sorted, sorted + count, uid);
}

bool EMImapSync(EMSyncJobContext& context, EMMailChannel& channel) {
    ImapSync s(context, channel);
    if (!EMProtocol::OpenImapChannel(channel, s.engine, *context.frame.account, context.transcript,
                                     &context.frame.error, &s.capabilities))
        return false;
    DiscoverFolders(s);
    if (!Select(s)) return false;
    bool ok = true, cut = false;
    if (!context.testOnly && !Renumber(s)) {
        s.channel.Close();
        return false;
    }
    if (Wanted(context)) {
        ZArray uids = {};
        ok = SearchAll(s, &uids);
        cut = ok && !FetchNew(s, uids);
        ok = ok && !cut;
        uids.FreeData();
    }
    // Only now: the value coming in is what the known UIDs belong to.
    if (context.state) context.state->uidValidity = s.uidValidity;
    if (!cut && !EMProtocol::IsJobCancelled()) {
        ZBytes logout = s.engine.Logout();
        Round(s, logout, kLogoutTimeoutMs, true);
    }
    channel.Close();
    return ok;
}
