// The IMAP sync of a real server: open, LIST for the special folders,
// SELECT INBOX (EXISTS, UIDVALIDITY), one UID SEARCH ALL (as ranges when
// the server has ESEARCH: a large inbox is a few bytes), then the fetches
// (EMSyncFetch.cpp).
#include "EMAccount.h"
#include "EMEnvelopePairing.h"
#include "EMImapOpen.h"
#include "EMImapSteps.h"
#include "EMImapSyncSession.h"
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

using ImapSync = EMImapSyncSession;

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
void ReadSelect(const ZIMAPClient& engine, int32_t* total, uint32_t* uidValidity) {
    bool exists = false;
    for (int32_t i = 0; i < engine.UntaggedCount(); i++) {
        const ZString& line = engine.UntaggedLine(i);
        if (!exists && line.Find("EXISTS") >= 0) {
            uint32_t count = Number(line.CStr());
            *total = count > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(count);
            exists = true;
        }
        int32_t at = line.Find("[UIDVALIDITY ");
        if (at >= 0 && !*uidValidity) *uidValidity = Number(line.CStr() + at + 13);
    }
}

// SELECT INBOX; false with the channel closed and the refusal in *refusal.
bool SelectInbox(ImapSync& s, int32_t* total, uint32_t* uidValidity, ZString* refusal) {
    ZBytes select = s.engine.Select("INBOX");
    int32_t result = Round(s, select, kSelectTimeoutMs, true);
    if (result == ZIMAPClient::kOk && s.engine.State() == ZIMAPClient::kSelected) {
        ReadSelect(s.engine, total, uidValidity);
        return true;
    }
    ZString::Format(*refusal, kEMTextImapSelectRefused,
                    EMProtocol::ImapServerWords(s.engine, result).CStr());
    s.channel.Close();
    return false;
}

bool Select(ImapSync& s) {
    return SelectInbox(s, &s.context.total, &s.uidValidity, &s.context.frame.error);
}

// The inbox's UIDs, ascending and unique, into uids.
bool SearchAll(ImapSync& s, ZArray* uids) {
    bool ranges = EMProtocol::ListHasWord(s.capabilities, "ESEARCH");
    ZBytes search = s.engine.Command("UID", ranges ? "SEARCH RETURN (ALL) ALL" : "SEARCH ALL");
    int32_t result = Round(s, search, kSearchTimeoutMs, false);
    if (result != ZIMAPClient::kOk) {
        ZString::Format(s.context.frame.error, kEMTextImapSearchRefused,
                        EMProtocol::ImapServerWords(s.engine, result).CStr());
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

// The pairing's rounds: the envelopes of all messages, then the header
// blocks of those without a Message-ID. The error names the round that failed.
constexpr char kEnvelopeItems[] = "(UID RFC822.SIZE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])";
constexpr char kHeaderItems[] = "(UID BODY.PEEK[HEADER])";
constexpr char kNoMemory[] = "Out of memory";

// A pairing round that failed (refused, cut, no memory): the reset is
// left as it was found, to be taken up again by the next sync.
bool PairingFailed(ImapSync& s, const char* items, const char* words) {
    ZString command = ZString::FromCString("UID FETCH ") + items;
    ZString::Format(s.context.frame.error, kEMTextImapRenumberFailed, command.CStr(), words);
    return false;
}

bool RoundFailed(ImapSync& s, const char* items, int32_t result) {
    return PairingFailed(s, items, EMProtocol::ImapServerWords(s.engine, result).CStr());
}

// The header blocks the pairing asks for, a bounded number of UIDs per
// command. A round the server refuses (one message it cannot read is
// enough) proves nothing: no header block pairs a message, those without
// a Message-ID are fetched and known by their bytes, and new mail still
// comes. A round cut off ends the sync: the next one takes the reset up.
bool PairByHeaders(ImapSync& s, EMEnvelopePairing& pairing) {
    constexpr int32_t kUidsPerFetch = 500;
    int32_t next = 0;
    for (;;) {
        ZString set = pairing.HeaderUidSet(&next, kUidsPerFetch);
        if (set.IsEmpty()) break;
        ZString arguments = ZString::FromCString("FETCH ") + set.CStr() + " " + kHeaderItems;
        ZBytes fetch = s.engine.Command("UID", arguments.CStr());
        s.engine.SetUntaggedLimit(ZIMAPClient::kMaxUntaggedLimit);
        int32_t result = Round(s, fetch, kSearchTimeoutMs, false);
        if (result == ZIMAPClient::kNo || result == ZIMAPClient::kBad) {
            EMProtocol::AppendFormat(s.context.transcript,
                                     "S: %s %s %s\nP: [UIDVALIDITY] No header block proves a "
                                     "pair: messages without a Message-ID are fetched\n",
                                     s.engine.CompletedTag().CStr(),
                                     result == ZIMAPClient::kNo ? "NO" : "BAD",
                                     s.engine.StatusText().CStr());
            return true;
        }
        if (result != ZIMAPClient::kOk) return RoundFailed(s, kHeaderItems, result);
        EMProtocol::AppendFormat(
            s.context.transcript, "S: * FETCH (%d header blocks)\nS: %s OK %s\n",
            s.engine.UntaggedCount(), s.engine.CompletedTag().CStr(), s.engine.StatusText().CStr());
        pairing.ReadHeaders(s.engine);
    }
    return pairing.PairByHeaders(&s.paired) || PairingFailed(s, kHeaderItems, kNoMemory);
}

// A new UIDVALIDITY: the server's envelopes (no bodies) paired with the
// stored messages' where that is proven. False, with nothing changed, when
// the pairing cannot finish: every stored message would look new.
bool Renumber(ImapSync& s) {
    EMSyncState* state = s.context.state;
    s.reset = state && state->uidValidity && s.uidValidity && state->uidValidity != s.uidValidity;
    if (!s.reset) return true;
    s.paired.Init(4, 0);
    if (!state->envelopes || state->envelopeCount <= 0) {
        state->uidValidityChanged = true;
        return true;
    }
    ZString arguments = ZString::FromCString("FETCH 1:* ") + kEnvelopeItems;
    ZBytes fetch = s.engine.Command("UID", arguments.CStr());
    s.engine.SetUntaggedLimit(ZIMAPClient::kMaxUntaggedLimit);
    int32_t result = Round(s, fetch, kSearchTimeoutMs, false);
    EMEnvelopePairing pairing;
    if (result != ZIMAPClient::kOk) return RoundFailed(s, kEnvelopeItems, result);
    if (!pairing.PairByMessageId(s.engine, *state, &s.paired))
        return PairingFailed(s, kEnvelopeItems, kNoMemory);
    EMProtocol::AppendFormat(s.context.transcript, "S: * FETCH (%d envelopes)\nS: %s OK %s\n",
                             s.engine.UntaggedCount(), s.engine.CompletedTag().CStr(),
                             s.engine.StatusText().CStr());
    if (pairing.WantsHeaders() && !PairByHeaders(s, pairing)) return false;
    int32_t held = 0; // with a UID: the others were left without one by an earlier reset
    for (int32_t i = 0; i < state->envelopeCount; i++)
        held += state->envelopes[i].uid != 0;
    for (uint32_t i = 0; state->renumbered && i < s.paired.count; i++)
        if (!state->renumbered->Push(static_cast<uint32_t*>(s.paired.data) + i)) {
            state->renumbered->count = 0;
            return PairingFailed(s, kEnvelopeItems, kNoMemory);
        }
    state->uidValidityChanged = true;
    EMProtocol::AppendFormat(s.context.transcript,
                             "P: [UIDVALIDITY %u -> %u] %u of %d stored messages found again\n",
                             state->uidValidity, s.uidValidity, s.paired.count / 2, held);
    return true;
}

bool Wanted(const EMSyncJobContext& c) {
    return !c.testOnly && c.total > 0 && c.messages && c.capacity > 0;
}

} // namespace

bool EMSortedHas(const uint32_t* sorted, int32_t count, uint32_t uid) {
    return sorted && std::binary_search(sorted, sorted + count, uid);
}

bool EMImapReopen(EMImapSyncSession& s) {
    s.channel.Close();
    ZIMAPClient fresh;
    ZIMAPClient::MoveAssign(s.engine, fresh);
    EMProtocol::AppendFormat(s.context.transcript, "P: [Reconnect] The server closed the "
                                                   "connection; opening it again\n");
    ZString error;
    int32_t total = 0;
    uint32_t uidValidity = 0;
    bool ok = EMProtocol::OpenImapChannel(s.channel, s.engine, *s.context.frame.account,
                                          s.context.transcript, &error, &s.capabilities) &&
              SelectInbox(s, &total, &uidValidity, &error);
    if (ok && uidValidity != s.uidValidity) {
        ZString::Format(error, "UIDVALIDITY %u -> %u", s.uidValidity, uidValidity);
        s.channel.Close();
        ok = false;
    }
    if (!ok) EMProtocol::AppendFormat(s.context.transcript, "P: [Reconnect] %s\n", error.CStr());
    return ok;
}

bool EMImapSync(EMSyncJobContext& context, EMMailChannel& channel) {
    ImapSync s(context, channel);
    if (!EMProtocol::OpenImapChannel(channel, s.engine, *context.frame.account, context.transcript,
                                     &context.frame.error, &s.capabilities))
        return false;
    DiscoverFolders(s);
    if (!Select(s)) return false;
    bool ok = true;
    if (!context.testOnly && !Renumber(s)) {
        s.channel.Close();
        return false;
    }
    if (Wanted(context)) {
        ZArray uids = {};
        ok = SearchAll(s, &uids) && EMImapFetchNew(s, uids);
        uids.FreeData();
    }
    // Only now: the value coming in is what the known UIDs belong to.
    if (context.state) context.state->uidValidity = s.uidValidity;
    if (channel.IsOpen() && !EMProtocol::IsJobCancelled()) {
        ZBytes logout = s.engine.Logout();
        Round(s, logout, kLogoutTimeoutMs, true);
    }
    channel.Close();
    // Once the server is no longer kept waiting.
    if (!context.testOnly) EMReadWaitingFiles(s);
    return ok;
}
