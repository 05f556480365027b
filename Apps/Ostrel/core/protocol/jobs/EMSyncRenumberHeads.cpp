// The second round of the pairing after a UIDVALIDITY reset: messages
// without a Message-ID (notices, alerts, receipts, often of one size) are
// paired only when the server's header block is the stored file's, and
// neither side holds that header block twice: look-alikes (one header
// block, other bodies) are fetched and known by their bytes.
#include "EMEnvelopePairing.h"
#include "EMEnvelopeRuns.h"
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

// Header blocks longer than this are not read from a stored file: such a
// message equals no header block that can prove a pair.
constexpr int32_t kMaxHeadBytes = 256 * 1024;

enum FileHead : int32_t { kHead, kHeadTooLong, kUnreadable };

// The digest of the stored file's header block.
FileHead FileHeadDigest(const ZString& path, EMMailDigest* out) {
    ZFile file;
    if (path.IsEmpty() || !file.OpenRead(path.CStr())) return kUnreadable;
    int32_t count = 0;
    ZBytes bytes = file.Read(kMaxHeadBytes, &count);
    if (count <= 0) return kUnreadable;
    int64_t head = EMProtocol::HeaderBlockLength(bytes.Data(), count);
    if (head == count && count == kMaxHeadBytes) return kHeadTooLong;
    *out = EMProtocol::HeaderDigest(bytes.Data(), count);
    return kHead;
}

} // namespace

// The header digests of every stored message without a Message-ID, sorted;
// candidates stay so where theirs is held once. False when a file cannot
// be read: it could hold any header block.
bool EMEnvelopePairing::ReadStoredHeads() {
    m_headCount = 0;
    for (int32_t i = 0; i < m_storedCount; i++) {
        Stored& d = m_stored[i];
        if (d.e->idHash != 0) continue;
        FileHead read = FileHeadDigest(d.e->file, &d.head);
        if (read == kUnreadable) return false;
        if (read == kHead)
            m_heads[m_headCount++] = i;
        else
            d.candidate = false;
    }
    auto head = [this](int32_t k) { return m_stored[k].head; };
    std::sort(m_heads, m_heads + m_headCount,
              [&](int32_t a, int32_t b) { return EMProtocol::DigestBefore(head(a), head(b)); });
    for (int32_t i = 0; i < m_headCount; i++) {
        Stored& d = m_stored[m_heads[i]];
        if (d.candidate)
            d.candidate = SoleOf(m_heads, m_heads + m_headCount, d.head, head,
                                 EMProtocol::DigestBefore) != nullptr;
    }
    return true;
}

// Only a stored message of the size of a server message without a
// Message-ID can be proven; with none, no file is read and no header block
// asked for. The server's header blocks are asked for all of its messages
// without a Message-ID, so that one held twice shows.
bool EMEnvelopePairing::WantsHeaders() {
    int32_t n = 0;
    for (int32_t k = 0; k < m_serverCount; k++)
        if (m_server[k].idHash == 0 && !m_server[k].claimed) m_order[n++] = k;
    auto size = [this](int32_t k) { return m_server[k].size; };
    std::sort(m_order, m_order + n, [&](int32_t a, int32_t b) { return size(a) < size(b); });
    bool any = false;
    for (int32_t i = 0; i < m_storedCount; i++) {
        Stored& d = m_stored[i];
        uint32_t want = d.e->size;
        const int32_t* at = std::lower_bound(m_order, m_order + n, want,
                                             [&](int32_t k, uint32_t v) { return size(k) < v; });
        d.candidate =
            d.e->idHash == 0 && d.e->uid != 0 && want != 0 && at < m_order + n && size(*at) == want;
        any |= d.candidate;
    }
    if (!any || !ReadStoredHeads()) return false;
    any = false;
    for (int32_t i = 0; i < m_storedCount; i++)
        any |= m_stored[i].candidate;
    for (int32_t k = 0; any && k < n; k++)
        m_server[m_order[k]].wantHead = true;
    return any;
}

ZString EMEnvelopePairing::HeaderUidSet(int32_t* next, int32_t most) const {
    ZString set;
    int32_t taken = 0;
    char one[16];
    for (; *next < m_serverCount && taken < most; ++*next) {
        const Server& s = m_server[*next];
        if (!s.wantHead) continue;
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

bool EMEnvelopePairing::PairByHeaders(ZArray* pairs) {
    int32_t n = 0;
    for (int32_t k = 0; k < m_serverCount; k++) {
        const Server& s = m_server[k];
        // One left out could hold any header block.
        if (s.wantHead && !s.hasHead) return true;
        if (s.hasHead) m_order[n++] = k;
    }
    auto head = [this](int32_t k) { return m_server[k].head; };
    std::sort(m_order, m_order + n,
              [&](int32_t a, int32_t b) { return EMProtocol::DigestBefore(head(a), head(b)); });
    for (int32_t i = 0; i < m_storedCount; i++) {
        const Stored& d = m_stored[i];
        if (!d.candidate) continue;
        const int32_t* k = SoleOf(m_order, m_order + n, d.head, head, EMProtocol::DigestBefore);
        if (k && m_server[*k].size == d.e->size && !Claim(&m_server[*k], d, pairs)) return false;
    }
    return true;
}
