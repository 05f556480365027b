// The messages a UIDVALIDITY reset leaves waiting for a UID are known again
// only by their bytes, when a later fetch brings them. Their files are read
// here, once per reset and off the UI thread, so that ingest finds each
// fetched message among them by its own digest and never reads them again.
#include "EMImapSyncSession.h"
#include "EMMailDigest.h"
#include "EMMessage.h"
#include "EMProtocolText.h"
#include "EMSyncJob.h"
#include "EMSyncSteps.h"
#include "ZAlloc.h"

#include <algorithm>

namespace {

// The old UIDs the pairing proved, sorted; null when none (or no memory:
// then every message is read, which costs time but proves nothing).
uint32_t* PairedOldUids(const EMImapSyncSession& s, int32_t* count) {
    *count = int32_t(s.paired.count / 2);
    if (*count == 0) return nullptr;
    auto* sorted = static_cast<uint32_t*>(ZMalloc(uint64_t(*count) * 4));
    if (!sorted) {
        *count = 0;
        return nullptr;
    }
    const auto* pairs = static_cast<const uint32_t*>(s.paired.data);
    for (int32_t i = 0; i < *count; i++)
        sorted[i] = pairs[2 * i];
    std::sort(sorted, sorted + *count);
    return sorted;
}

// A message fetched while a waiting record's file was left unread could be
// that record's: it is not handed on, and the next sync fetches it again.
void LeaveFetched(EMImapSyncSession& s) {
    EMSyncJobContext& c = s.context;
    if (c.count <= 0) return;
    EMProtocol::AppendFormat(c.transcript,
                             "P: [UIDVALIDITY] Cancelled before every message waiting for a UID "
                             "was read: the %d messages fetched are left for the next sync\n",
                             c.count);
    for (int32_t i = 0; i < c.count; i++) {
        EMMessage none;
        EMMessage::MoveAssign(c.messages[i], none);
        if (c.state && c.state->rawMessages) c.state->rawMessages[i].Clear();
    }
    c.count = 0;
}

} // namespace

void EMReadWaitingFiles(EMImapSyncSession& s) {
    EMSyncState* state = s.context.state;
    if (!state || !state->envelopes || state->envelopeCount <= 0) return;
    bool renumbered = s.reset && state->uidValidityChanged;
    int32_t pairedCount = 0;
    uint32_t* paired = renumbered ? PairedOldUids(s, &pairedCount) : nullptr;
    int32_t read = 0;
    bool unread = false;
    for (int32_t i = 0; i < state->envelopeCount && !unread; i++) {
        EMKnownEnvelope& e = state->envelopes[i];
        bool waits = e.uid == 0 || (renumbered && !EMSortedHas(paired, pairedCount, e.uid));
        if (!waits || e.hasBytes || e.file.IsEmpty()) continue;
        unread = EMProtocol::IsJobCancelled();
        if (unread) break;
        e.read = e.hasBytes = EMProtocol::FileDigest(e.file.CStr(), &e.bytesSize, &e.bytes);
        read += e.read;
    }
    ZFree(paired);
    if (read > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [UIDVALIDITY] %d messages waiting for a UID read once\n",
                                 read);
    if (unread) LeaveFetched(s);
}
