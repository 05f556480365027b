// The fetch loop of the IMAP sync: up to capacity UIDs the store does not
// hold, newest first, each by its own UID FETCH, several in flight. A
// message the server refuses (NO, BAD) or cannot serve (BYE, a literal cut
// off, an answer without its body) is skipped and named in the error; when the server closes the
// connection it is opened again and the others are fetched, so that one
// bad message never keeps older mail out. A later sync asks for the
// skipped ones again, since the store does not hold them.
// Message bodies never go to the transcript: one summary line each.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMImapSyncSession.h"
#include "EMImapText.h"
#include "EMJobTexts.h"
#include "EMJobTimeouts.h"
#include "EMMailChannel.h"
#include "EMMessage.h"
#include "EMProtocolText.h"
#include "EMSyncJob.h"
#include "EMSyncSteps.h"
#include "ZAlloc.h"
#include "ZIMAPClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ImapSync = EMImapSyncSession;

// Openings after the server closed the connection, per sync: each skips or
// retries one message, so a few bad messages never end the sync, and a
// server that closes every connection cannot hold it for long.
constexpr int32_t kMaxReopens = 32;
// Messages named in the error; the count covers the rest.
constexpr int32_t kNamedMisses = 5;

struct Fetched {
    uint32_t sequence = 0;
    bool seen = false, flagged = false;
    bool named = false; // a FETCH line was this message's, with or without its body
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
    // FETCH data with a message but no UID that tells whose it is: the next
    // command completed without its message is charged with it.
    int32_t orphans = 0;

    Open* ByUid(uint32_t uid) {
        for (int32_t k = 0; k < count; k++)
            if (open[k].uid == uid) return &open[k];
        return nullptr;
    }
    Open* BySequence(uint32_t sequence) {
        for (int32_t k = 0; sequence && k < count; k++)
            if (open[k].fetched.sequence == sequence) return &open[k];
        return nullptr;
    }
};

// The commands of one top-up, written together.
struct FetchBatch {
    static constexpr int32_t kMaxLine = 96;
    uint8_t bytes[FetchWindow::kSize * kMaxLine];
    int32_t length = 0;
};

// The walk over the wanted UIDs, and what did not arrive.
struct FetchRun {
    const uint32_t* known = nullptr;
    int64_t next = 0;                       // index into the UIDs, going down
    int32_t skipped = 0;                    // known UIDs passed over
    uint32_t retry[2 * FetchWindow::kSize]; // suspects, asked again after a reopening
    int32_t retryCount = 0;

    // A UID beyond the room is left for a later sync.
    void Retry(uint32_t uid) {
        if (retryCount < int32_t(sizeof retry / sizeof retry[0])) retry[retryCount++] = uid;
    }
    bool alone = false;            // a suspect is open, alone in the window
    uint32_t cutOnce[kMaxReopens]; // alone when a connection ended without a word
    int32_t cutOnceCount = 0;
    int32_t misses = 0;
    ZString named; // "UID n: reason; ..." of the first kNamedMisses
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

void Miss(ImapSync& s, FetchRun& run, uint32_t uid, const char* reason) {
    EMProtocol::AppendFormat(s.context.transcript, "P: [Skipped] UID %u: %s\n", uid, reason);
    if (run.misses++ >= kNamedMisses) return;
    ZString one;
    ZString::Format(one, "%sUID %u: %s", run.named.IsEmpty() ? "" : "; ", uid, reason);
    run.named = run.named + one.CStr();
}

// The FETCH lines of the last response, each to the open command of its
// message, whatever the order of their items. A server may run pipelined
// FETCHes together and send a message's data before an earlier command's
// completion, and may name the UID in one line and send FLAGS again in a
// later one: lines that name a UID first tell which sequence number is
// whose, then every line is applied in order (later FLAGS win).
void Collect(ImapSync& s, FetchWindow& w) {
    const ZIMAPClient& engine = s.engine;
    EMFetchItems items;
    for (int32_t i = 0; i < engine.UntaggedCount(); i++) {
        FetchWindow::Open* open = nullptr;
        if (EMProtocol::ParseFetchItems(engine.UntaggedLine(i), &items) && items.uid &&
            (open = w.ByUid(items.uid)))
            open->fetched.sequence = items.sequence;
    }
    for (int32_t i = 0; i < engine.UntaggedCount(); i++) {
        const ZString& line = engine.UntaggedLine(i);
        bool read = EMProtocol::ParseFetchItems(line, &items);
        if (!read && items.sequence == 0) continue; // not a FETCH line
        FetchWindow::Open* open = items.uid ? w.ByUid(items.uid) : w.BySequence(items.sequence);
        if (!read || !open) {
            // Whose message this is cannot be told (no UID, or an answer
            // that cannot be read): it is no message of another command.
            if (!read || (!items.uid && items.bodyAt >= 0)) w.orphans++;
            continue;
        }
        Fetched& f = open->fetched;
        f.named = true;
        if (items.hasFlags) {
            f.seen = items.seen;
            f.flagged = items.flagged;
        }
        if (items.bodyAt >= 0 && f.bytes.IsNull())
            s.context.bodies.Raw(f.bytes,
                                 reinterpret_cast<const uint8_t*>(line.CStr()) + items.bodyAt,
                                 items.bodyLength);
    }
}

// False when the bytes are no message.
bool Keep(ImapSync& s, uint32_t uid, const Fetched& f) {
    EMMessage message;
    if (!EMParseSyncedMessage(f.bytes, *s.context.frame.account, &message)) return false;
    message.remoteFolder.AssignCString("INBOX");
    message.imapUid = uid;
    message.imapUidValidity = s.uidValidity;
    message.isRead = f.seen;
    message.isStarred = f.flagged;
    ZString::Format(message.uid, "imap-uid-%u", uid);
    EMKeepSyncedMessage(s.context, message, f.bytes);
    return true;
}

void KeepOrMiss(ImapSync& s, FetchRun& run, uint32_t uid, const Fetched& f) {
    if (!Keep(s, uid, f)) Miss(s, run, uid, kEMTextImapFetchUnparsable);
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

uint32_t TagNumber(const ZString& tag) {
    return uint32_t(strtoul(tag.CStr() + 1, nullptr, 10)); // after the "A"
}

// The open command of the tag, taken out of the window.
FetchWindow::Open Take(FetchWindow& w, uint32_t tag) {
    for (int32_t i = 0; i < w.count; i++) {
        if (w.open[i].tag != tag) continue;
        FetchWindow::Open done = w.open[i];
        w.open[i] = w.open[--w.count];
        w.open[w.count] = FetchWindow::Open();
        return done;
    }
    return FetchWindow::Open();
}

enum Outcome : int32_t {
    kDone = 0,   // every wanted message was asked for and answered
    kClosed = 1, // the server closed the connection (or sent what cannot be read)
    kCut = 2,    // a read or write timed out or failed otherwise
};

// One completion of the window.
int32_t ReceiveOne(ImapSync& s, FetchWindow& w, FetchRun& run) {
    int32_t result = s.channel.ReadImapReply(s.engine, s.context.transcript,
                                             EMProtocol::JobTimeouts().imapFetchMs, false);
    if (result != ZIMAPClient::kOk && result != ZIMAPClient::kNo && result != ZIMAPClient::kBad)
        return s.channel.LastReadResult() == -2 ? kCut : kClosed;
    Collect(s, w);
    FetchWindow::Open done = Take(w, TagNumber(s.engine.CompletedTag()));
    const ZString& status = s.engine.StatusText();
    if (result != ZIMAPClient::kOk) {
        const char* word = result == ZIMAPClient::kNo ? "NO" : "BAD";
        EMProtocol::AppendFormat(s.context.transcript, "S: %s %s %s\n",
                                 s.engine.CompletedTag().CStr(), word, status.CStr());
        ZString reason;
        ZString::Format(reason, "%s %s", word, status.CStr());
        if (done.uid) Miss(s, run, done.uid, reason.CStr());
        return kDone;
    }
    const Fetched& f = done.fetched;
    if (f.bytes.IsNull()) {
        // Nothing for it: expunged by another client since the search,
        // unless an answer came that named no UID. A message the server
        // named without its body (BODY[] NIL, or FLAGS alone) is still
        // there: it failed, and a later sync asks for it again.
        if (w.orphans > 0) {
            w.orphans--;
            Miss(s, run, done.uid, kEMTextImapFetchNoUid);
        } else if (f.named) {
            EMProtocol::AppendFormat(s.context.transcript, "S: %s OK %s\n",
                                     s.engine.CompletedTag().CStr(), status.CStr());
            Miss(s, run, done.uid, kEMTextImapFetchNoBody);
        } else {
            EMProtocol::AppendFormat(s.context.transcript,
                                     "S: %s OK %s (UID %u no longer on the server)\n",
                                     s.engine.CompletedTag().CStr(), status.CStr(), done.uid);
        }
        return kDone;
    }
    int32_t size = f.bytes.Size();
    if (size > 0 && (w.smallest == 0 || size < w.smallest)) w.smallest = size;
    EMProtocol::AppendFormat(s.context.transcript,
                             "S: * %u FETCH (UID %u BODY[] {%u bytes})\n"
                             "S: %s OK %s\n",
                             f.sequence, done.uid, unsigned(f.bytes.Size()),
                             s.engine.CompletedTag().CStr(), status.CStr());
    KeepOrMiss(s, run, done.uid, f);
    return kDone;
}

// The next UID to ask for: one to ask again first, else the next not
// known, going down; 0 when none is left.
uint32_t NextWanted(const ImapSync& s, FetchRun& run, const ZArray& uids) {
    if (run.retryCount > 0) return run.retry[--run.retryCount];
    const uint32_t* all = static_cast<const uint32_t*>(uids.data);
    for (; run.next >= 0; run.next--) {
        if (!EMSortedHas(run.known, s.knownCount, all[run.next])) return all[run.next--];
        run.skipped++;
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

// The window refilled as answers come, never past capacity, until every
// wanted message was answered or the connection ends. The suspects of a
// closed connection go one at a time, alone in the window, so that
// another closure tells which message it was: a server may drop the
// answers it had ready when it gives up on one.
int32_t RunWindow(ImapSync& s, FetchWindow& w, FetchRun& run, const ZArray& uids) {
    for (;;) {
        FetchBatch batch;
        bool topUp = w.count <= FetchWindow::kRefillAt;
        if (w.count == 0) run.alone = false;
        while (topUp && !run.alone && w.count < FetchWindow::kSize &&
               s.context.count + w.count < s.context.capacity && !EMProtocol::IsJobCancelled()) {
            bool suspect = run.retryCount > 0;
            if (suspect && w.count > 0) break;
            uint32_t uid = NextWanted(s, run, uids);
            if (!uid) break;
            if (!QueueFetch(s, w, batch, uid)) {
                run.Retry(uid);
                return kCut;
            }
            run.alone = suspect;
        }
        if (batch.length > 0 &&
            !s.channel.WriteAll(batch.bytes, batch.length, EMProtocol::JobTimeouts().imapFetchMs))
            return s.channel.LastWriteResult() == -2 ? kCut : kClosed;
        if (w.count == 0 || EMProtocol::IsJobCancelled()) return kDone;
        s.channel.SetReadLowWater(LowWater(w), kLowWaterHoldMs);
        int32_t outcome = ReceiveOne(s, w, run);
        if (outcome != kDone) return outcome;
    }
}

bool CutOnce(const FetchRun& run, uint32_t uid) {
    for (int32_t i = 0; i < run.cutOnceCount; i++)
        if (run.cutOnce[i] == uid) return true;
    return false;
}

// The message that was alone in the window when the connection ended:
// with the server's BYE it is skipped; without a word it is asked once
// more before it is.
void Blame(ImapSync& s, FetchRun& run, uint32_t uid, bool closed) {
    const ZString& bye = s.engine.ByeText();
    if (closed && !bye.IsEmpty()) {
        ZString reason = ZString::FromCString("BYE ") + bye.CStr();
        Miss(s, run, uid, reason.CStr());
    } else if (CutOnce(run, uid)) {
        Miss(s, run, uid, kEMTextImapFetchCutOff);
    } else {
        if (run.cutOnceCount < kMaxReopens) run.cutOnce[run.cutOnceCount++] = uid;
        run.Retry(uid);
    }
}

// After the connection ended: messages whose bytes came whole (with
// another command's answer) count as arrived; a suspect alone in the
// window is blamed; the other open commands become suspects, asked again
// on the next connection.
void Salvage(ImapSync& s, FetchWindow& w, FetchRun& run, bool closed) {
    bool alone = run.alone && w.count == 1;
    for (int32_t k = 0; k < w.count; k++) {
        const FetchWindow::Open& open = w.open[k];
        if (!open.fetched.bytes.IsNull())
            KeepOrMiss(s, run, open.uid, open.fetched);
        else if (alone)
            Blame(s, run, open.uid, closed);
        else
            run.Retry(open.uid);
    }
    // Newest first again: the retries pop from the end.
    std::sort(run.retry, run.retry + run.retryCount);
    for (int32_t k = 0; k < w.count; k++)
        w.open[k] = FetchWindow::Open();
    w.count = 0;
    w.orphans = 0;
    run.alone = false;
}

// The error of a sync that did not bring every wanted message.
void FormatError(ImapSync& s, const FetchRun& run, int32_t wanted, bool cut, const ZString& bye) {
    ZString& error = s.context.frame.error;
    if (!cut) {
        ZString::Format(error, kEMTextImapFetchSkipped, run.misses, run.named.CStr(), wanted,
                        s.context.count);
        if (run.misses > kNamedMisses) error = error + " …";
        return;
    }
    if (bye.IsEmpty())
        ZString::Format(error, kEMTextImapFetchCut, wanted, s.context.count);
    else
        ZString::Format(error, kEMTextImapFetchClosed, bye.CStr(), wanted, s.context.count);
    if (run.misses == 0) return;
    ZString tail;
    ZString::Format(tail, kEMTextImapSkippedTail, run.named.CStr());
    error = error + tail.CStr();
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

} // namespace

bool EMImapFetchNew(EMImapSyncSession& s, const ZArray& uids) {
    FetchRun run;
    FetchWindow w;
    uint32_t* known = SortedKnown(s);
    run.known = known;
    run.next = int64_t(uids.count) - 1;
    int32_t wanted = WantedCount(s, known, uids);
    int32_t outcome = kDone;
    ZString bye;
    for (int32_t reopens = 0;; reopens++) {
        outcome = RunWindow(s, w, run, uids);
        s.channel.SetReadLowWater(1, 0);
        if (outcome == kDone || EMProtocol::IsJobCancelled()) break;
        bye = s.engine.ByeText();
        Salvage(s, w, run, outcome == kClosed);
        if (outcome == kCut || reopens >= kMaxReopens || !EMImapReopen(s)) break;
        outcome = kDone;
    }
    ZFree(known);
    if (run.skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced UIDs\n", run.skipped);
    bool cut = outcome != kDone;
    if (cut) s.channel.Close();
    if (EMProtocol::IsJobCancelled() || (!cut && run.misses == 0)) return true;
    FormatError(s, run, wanted, cut, bye);
    return false;
}
