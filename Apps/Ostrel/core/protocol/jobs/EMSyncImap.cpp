// The IMAP sync of a real server: open, LIST for the special folders,
// SELECT INBOX (EXISTS, UIDVALIDITY), one UID SEARCH ALL, then up to
// capacity UIDs the store does not hold, newest first, each by UID FETCH.
// Message bodies never go to the transcript: one summary line each.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMImapSteps.h"
#include "EMImapText.h"
#include "EMJobTexts.h"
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
constexpr uint32_t kFetchTimeoutMs = 12000;
constexpr uint32_t kLogoutTimeoutMs = 2500;

struct ImapSync {
    ImapSync(EMSyncJobContext& c, EMMailChannel& ch) : context(c), channel(ch) {}
    EMSyncJobContext& context;
    EMMailChannel& channel;
    ZIMAPClient engine;
    uint32_t uidValidity = 0;
};

int32_t Round(ImapSync& s, ZBytes& command, uint32_t timeoutMs, bool logReply) {
    if (command.IsNull()) return ZIMAPClient::kFailed;
    EMProtocol::AppendTranscriptLines(s.context.transcript, "C: ", command.Data(), command.Size(),
                                      nullptr);
    bool written = s.channel.WriteAll(command);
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
    ZBytes search = s.engine.Command("UID", "SEARCH ALL");
    if (Round(s, search, kSearchTimeoutMs, false) != ZIMAPClient::kOk) {
        ZString::Format(s.context.frame.error, kEMTextImapSearchRefused,
                        s.engine.StatusText().CStr());
        return false;
    }
    for (int32_t i = 0; i < s.engine.UntaggedCount(); i++)
        if (!EMProtocol::ParseSearchUids(&s.engine.UntaggedLine(i), 1, uids)) return false;
    uint32_t* first = static_cast<uint32_t*>(uids->data);
    std::sort(first, first + uids->count);
    uids->count = uint32_t(std::unique(first, first + uids->count) - first);
    EMProtocol::AppendFormat(s.context.transcript, "S: * SEARCH (%u UIDs)\nS: %s OK %s\n",
                             uids->count, s.engine.CompletedTag().CStr(),
                             s.engine.StatusText().CStr());
    return true;
}

// The known UIDs, sorted, when they belong to the mailbox's UIDVALIDITY;
// null (none known) after a reset, or when they cannot be copied.
uint32_t* SortedKnown(const ImapSync& s) {
    const EMSyncJobContext& c = s.context;
    if (!c.knownUids || c.knownCount <= 0) return nullptr;
    uint32_t theirs = c.state ? c.state->uidValidity : 0;
    if (theirs && s.uidValidity && theirs != s.uidValidity) return nullptr;
    uint32_t* sorted = static_cast<uint32_t*>(ZMalloc(uint64_t(c.knownCount) * 4));
    if (!sorted) return nullptr;
    memcpy(sorted, c.knownUids, size_t(c.knownCount) * 4);
    std::sort(sorted, sorted + c.knownCount);
    return sorted;
}

struct Fetched {
    uint32_t sequence = 0;
    bool seen = false, flagged = false;
    ZBytes bytes;
};

// The reply line of uid: its flags and, from the first line of that UID
// with a literal, the message bytes.
void ReadFetch(const ZIMAPClient& engine, uint32_t uid, Fetched* out) {
    for (int32_t i = 0; i < engine.UntaggedCount(); i++) {
        const ZString& line = engine.UntaggedLine(i);
        uint32_t lineUid = 0;
        bool seen = false, flagged = false;
        if (!EMProtocol::ParseFetchFlags(line, &lineUid, &seen, &flagged) || lineUid != uid)
            continue;
        if (!out->bytes.IsNull()) continue;
        out->sequence = Number(line.CStr());
        out->seen = seen;
        out->flagged = flagged;
        out->bytes = EMProtocol::ExtractBodyLiteral(line);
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

// UID FETCH of one message; false ends the loop.
bool FetchOne(ImapSync& s, uint32_t uid) {
    char set[16];
    snprintf(set, sizeof set, "FETCH %u", uid);
    ZString arguments = ZString::FromCString(set) + " (UID FLAGS BODY.PEEK[])";
    ZBytes fetch = s.engine.Command("UID", arguments.CStr());
    if (fetch.IsNull()) return false;
    EMProtocol::AppendTranscriptLines(s.context.transcript, "C: ", fetch.Data(), fetch.Size(),
                                      nullptr);
    if (!s.channel.WriteAll(fetch)) return false;
    if (s.channel.ReadImapReply(s.engine, s.context.transcript, kFetchTimeoutMs, false) !=
        ZIMAPClient::kOk)
        return false;
    Fetched f;
    ReadFetch(s.engine, uid, &f);
    EMProtocol::AppendFormat(s.context.transcript,
                             "S: * %u FETCH (UID %u BODY[] {%u bytes})\n"
                             "S: %s OK %s\n",
                             f.sequence, uid, unsigned(f.bytes.Size()),
                             s.engine.CompletedTag().CStr(), s.engine.StatusText().CStr());
    Keep(s, uid, f);
    return true;
}

// Newest first, up to capacity UIDs not known; the rest wait for later syncs.
void FetchNew(ImapSync& s, const ZArray& uids) {
    uint32_t* known = SortedKnown(s);
    const uint32_t* all = static_cast<const uint32_t*>(uids.data);
    int32_t skipped = 0;
    for (int64_t i = int64_t(uids.count) - 1; i >= 0; i--) {
        if (s.context.count >= s.context.capacity || EMProtocol::IsJobCancelled()) break;
        if (EMSortedHas(known, s.context.knownCount, all[i])) {
            skipped++;
            continue;
        }
        if (!FetchOne(s, all[i])) break;
    }
    ZFree(known);
    if (skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced UIDs\n", skipped);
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
                                     &context.frame.error))
        return false;
    DiscoverFolders(s);
    if (!Select(s)) return false;
    bool ok = true;
    if (Wanted(context)) {
        ZArray uids = {};
        ok = SearchAll(s, &uids);
        if (ok) FetchNew(s, uids);
        uids.FreeData();
    }
    // Only now: the value coming in is what the known UIDs belong to.
    if (context.state) context.state->uidValidity = s.uidValidity;
    if (!EMProtocol::IsJobCancelled()) {
        ZBytes logout = s.engine.Logout();
        Round(s, logout, kLogoutTimeoutMs, true);
    }
    channel.Close();
    return ok;
}
