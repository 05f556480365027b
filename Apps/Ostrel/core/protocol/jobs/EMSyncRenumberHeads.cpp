// The second round of the pairing after a UIDVALIDITY reset: messages
// without a Message-ID (notices, alerts, receipts, often of one size) are
// paired only when the server's header block is the stored file's.
#include "EMEnvelopePairing.h"
#include "EMImapText.h"
#include "EMMailDigest.h"
#include "EMProtocolText.h"
#include "EMSyncJob.h"
#include "ZAlloc.h"
#include "ZArray.h"
#include "ZFile.h"
#include "ZIMAPClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Header blocks longer than this are not read from a stored file: the
// message is fetched instead.
constexpr int32_t kMaxHeadBytes = 256 * 1024;

// The digest of the stored file's header block; false when it cannot be
// read or runs past what is read.
bool FileHeadDigest(const ZString& path, EMMailDigest* out) {
    ZFile file;
    if (!file.OpenRead(path.CStr())) return false;
    int32_t count = 0;
    ZBytes bytes = file.Read(kMaxHeadBytes, &count);
    if (count <= 0) return false;
    int64_t head = EMProtocol::HeaderBlockLength(bytes.Data(), count);
    if (head == count && count == kMaxHeadBytes) return false;
    *out = EMProtocol::HeaderDigest(bytes.Data(), count);
    return true;
}

} // namespace

ZString EMEnvelopePairing::HeaderUidSet(int32_t* next, int32_t most) const {
    ZString set;
    int32_t taken = 0;
    char one[16];
    for (; *next < m_serverCount && taken < most; ++*next) {
        const Server& s = m_server[*next];
        if (!s.wantHead || s.claimed) continue;
        snprintf(one, sizeof one, "%s%u", taken++ ? "," : "", s.uid);
        set.AppendCString(one);
    }
    return set;
}

void EMEnvelopePairing::ReadHeaders(const ZIMAPClient& reply) {
    EMFetchItems items;
    for (int32_t i = 0; i < reply.UntaggedCount(); i++) {
        const ZString& line = reply.UntaggedLine(i);
        if (!EMProtocol::ParseFetchItems(line, &items) || !items.uid || items.headerAt < 0)
            continue;
        Server* s = std::lower_bound(m_server, m_server + m_serverCount, items.uid,
                                     [](const Server& x, uint32_t uid) { return x.uid < uid; });
        if (s == m_server + m_serverCount || s->uid != items.uid || !s->wantHead) continue;
        s->head = EMProtocol::HeaderDigest(
            reinterpret_cast<const uint8_t*>(line.CStr()) + items.headerAt, items.headerLength);
        s->hasHead = true;
    }
}

// Stored messages in UID order, each with the first unclaimed server
// message (in UID order) of its header block and a near size.
bool EMEnvelopePairing::PairByHeaders(ZArray* pairs) {
    int32_t n = 0;
    for (int32_t k = 0; k < m_serverCount; k++)
        if (m_server[k].hasHead && !m_server[k].claimed) m_order[n++] = k;
    if (n == 0) return true;
    std::stable_sort(m_order, m_order + n, [this](int32_t a, int32_t b) {
        return EMProtocol::DigestBefore(m_server[a].head, m_server[b].head);
    });
    for (int32_t i = 0; i < m_storedCount; i++) {
        Stored& d = m_stored[i];
        EMMailDigest mine;
        if (d.paired || !d.wantHead || !FileHeadDigest(d.e->file, &mine)) continue;
        int32_t* k =
            std::lower_bound(m_order, m_order + n, mine, [this](int32_t at, const EMMailDigest& x) {
                return EMProtocol::DigestBefore(m_server[at].head, x);
            });
        for (; k < m_order + n && EMProtocol::SameDigest(m_server[*k].head, mine); k++)
            if (Near(d, m_server[*k])) {
                if (!Claim(&m_server[*k], d, pairs)) return false;
                break;
            }
    }
    return true;
}
