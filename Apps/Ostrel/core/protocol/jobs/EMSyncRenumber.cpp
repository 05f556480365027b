// After a UIDVALIDITY reset: the server's messages by UID, RFC822.SIZE and
// Message-ID, paired with the stored ones, so that only unpaired messages
// are fetched and the store can move its records to the new UIDs. A
// pairing that proves nothing loses mail (the server's message is never
// fetched), one fetch too many only costs bytes: where in doubt, fetch.
#include "EMEnvelopePairing.h"
#include "EMImapText.h"
#include "EMSyncJob.h"
#include "ZAlloc.h"
#include "ZArray.h"
#include "ZAscii.h"
#include "ZIMAPClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The Message-ID header's value in the bytes of a HEADER.FIELDS answer.
uint64_t HeaderIdHash(const char* text, int32_t length) {
    for (int32_t at = 0; at + 11 < length; at++) {
        bool lineStart = at == 0 || text[at - 1] == '\n';
        if (!lineStart || !ZAscii::StartsWithNoCase(text + at, length - at, "Message-ID:"))
            continue;
        int32_t from = at + 11, to = from;
        // The value runs to the end of the header, folded lines included.
        while (to < length && !(text[to] == '\n' && (to + 1 >= length || (text[to + 1] != ' ' &&
                                                                          text[to + 1] != '\t'))))
            to++;
        return EMProtocol::MessageIdHash(text + from, to - from);
    }
    return 0;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

uint64_t EMProtocol::MessageIdHash(const char* text, int32_t length) {
    if (!text || length <= 0) return 0;
    int32_t from = 0, to = length;
    const void* open = memchr(text, '<', size_t(length));
    if (open) {
        from = int32_t(static_cast<const char*>(open) - text);
        const void* close = memchr(text + from, '>', size_t(length - from));
        if (close) to = int32_t(static_cast<const char*>(close) - text) + 1;
    }
    while (from < to && Blank(text[from]))
        from++;
    while (to > from && Blank(text[to - 1]))
        to--;
    if (from == to) return 0;
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (int32_t i = from; i < to; i++)
        hash = (hash ^ uint8_t(text[i])) * 0x100000001b3ull;
    return hash ? hash : 1;
}

namespace {

// Sizes a server reports may differ from the bytes it sends (line ends
// counted otherwise, an estimate): this near, a size may be the same
// message's; farther off it is another message.
bool NearSize(uint32_t a, uint32_t b) {
    uint32_t larger = a > b ? a : b, gap = a > b ? a - b : b - a;
    return gap <= 64 + larger / 32;
}

} // namespace

EMEnvelopePairing::~EMEnvelopePairing() {
    ZFree(m_server);
    ZFree(m_order);
    ZFree(m_stored);
}

// The first server message in the Message-ID order not before e's.
int32_t* EMEnvelopePairing::LowerBound(const EMKnownEnvelope& e) const {
    return std::lower_bound(m_order, m_order + m_serverCount, e,
                            [this](int32_t k, const EMKnownEnvelope& x) {
                                const Server& s = m_server[k];
                                return s.idHash != x.idHash ? s.idHash < x.idHash : s.size < x.size;
                            });
}

// The first unclaimed server message of the same Message-ID and size.
EMEnvelopePairing::Server* EMEnvelopePairing::FirstExact(const EMKnownEnvelope& e) {
    int32_t* end = m_order + m_serverCount;
    for (int32_t* k = LowerBound(e); k < end; k++) {
        Server& s = m_server[*k];
        if (s.idHash != e.idHash || s.size != e.size) return nullptr;
        if (!s.claimed) return &s;
    }
    return nullptr;
}

// The unclaimed one of the same Message-ID nearest in size, when near.
EMEnvelopePairing::Server* EMEnvelopePairing::Nearest(const EMKnownEnvelope& e) {
    int32_t* end = m_order + m_serverCount;
    int32_t* at = LowerBound(e);
    Server* best = nullptr;
    uint32_t bestGap = 0;
    for (int32_t* k = at; k < end && m_server[*k].idHash == e.idHash; k++)
        if (!m_server[*k].claimed) {
            best = &m_server[*k];
            bestGap = best->size - e.size;
            break;
        }
    for (int32_t* k = at; k > m_order && m_server[k[-1]].idHash == e.idHash; k--) {
        Server& s = m_server[k[-1]];
        if (s.claimed) continue;
        if (!best || e.size - s.size <= bestGap) best = &s;
        break;
    }
    return best && NearSize(best->size, e.size) ? best : nullptr;
}

bool EMEnvelopePairing::Claim(Server* s, Stored& d, ZArray* pairs) {
    s->claimed = true;
    d.paired = true;
    return pairs->Push(&d.e->uid) && pairs->Push(&s->uid);
}

// Whether the header blocks of a stored message and a server message
// could show them to be one: both without a Message-ID, unpaired, and of
// near sizes.
bool EMEnvelopePairing::Near(const Stored& d, const Server& s) const {
    return !d.paired && !s.claimed && d.e->idHash == 0 && s.idHash == 0 && !d.e->file.IsEmpty() &&
           NearSize(d.e->size, s.size);
}

// Exact matches first (Message-ID and size), so that copies sharing a
// Message-ID keep their own; then by Message-ID and the nearest size.
// Those without a Message-ID wait for their header blocks.
bool EMEnvelopePairing::PairByMessageId(const ZIMAPClient& reply, const EMSyncState& state,
                                        ZArray* pairs) {
    int32_t count = reply.UntaggedCount();
    m_server = static_cast<Server*>(ZMalloc(sizeof(Server) * (uint64_t(count) + 1)));
    m_order = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(count) + 1)));
    m_stored = static_cast<Stored*>(ZMalloc(sizeof(Stored) * (uint64_t(state.envelopeCount) + 1)));
    if (!m_server || !m_order || !m_stored) return false;
    EMFetchItems items;
    for (int32_t i = 0; i < count; i++) {
        const ZString& line = reply.UntaggedLine(i);
        if (!EMProtocol::ParseFetchItems(line, &items) || !items.uid) continue;
        uint64_t idHash = items.headerAt >= 0
                              ? HeaderIdHash(line.CStr() + items.headerAt, items.headerLength)
                              : 0;
        m_server[m_serverCount++] = {items.uid, items.size, idHash, false, false, false, {}};
    }
    // By UID, each once: a UID named twice is one message.
    std::stable_sort(m_server, m_server + m_serverCount,
                     [](const Server& a, const Server& b) { return a.uid < b.uid; });
    m_serverCount =
        int32_t(std::unique(m_server, m_server + m_serverCount,
                            [](const Server& a, const Server& b) { return a.uid == b.uid; }) -
                m_server);
    for (int32_t i = 0; i < state.envelopeCount; i++)
        m_stored[m_storedCount++] = {&state.envelopes[i], false, false};
    std::sort(m_stored, m_stored + m_storedCount,
              [](const Stored& a, const Stored& b) { return a.e->uid < b.e->uid; });
    for (int32_t i = 0; i < m_serverCount; i++)
        m_order[i] = i;
    std::stable_sort(m_order, m_order + m_serverCount, [this](int32_t a, int32_t b) {
        const Server &x = m_server[a], &y = m_server[b];
        return x.idHash != y.idHash ? x.idHash < y.idHash : x.size < y.size;
    });
    for (int32_t pass = 0; pass < 2; pass++)
        for (int32_t i = 0; i < m_storedCount; i++) {
            Stored& d = m_stored[i];
            if (d.paired || d.e->idHash == 0) continue;
            Server* s = pass == 0 ? FirstExact(*d.e) : Nearest(*d.e);
            if (s && !Claim(s, d, pairs)) return false;
        }
    MarkWantedHeads();
    return true;
}

// Only a server message of a size near one a stored message without a
// Message-ID has is worth its header block. The Message-ID order is done
// with: it becomes those without one, by size.
void EMEnvelopePairing::MarkWantedHeads() {
    int32_t n = 0;
    for (int32_t k = 0; k < m_serverCount; k++)
        if (m_server[k].idHash == 0 && !m_server[k].claimed) m_order[n++] = k;
    std::sort(m_order, m_order + n,
              [this](int32_t a, int32_t b) { return m_server[a].size < m_server[b].size; });
    for (int32_t i = 0; i < m_storedCount; i++) {
        Stored& d = m_stored[i];
        if (d.e->idHash != 0 || d.e->file.IsEmpty()) continue;
        // NearSize's bounds for the other size.
        uint64_t size = d.e->size, gap = 64 + size / 32;
        uint64_t low = size > gap ? size - gap : 0, high = (size + 64) * 32 / 31;
        int32_t* k =
            std::lower_bound(m_order, m_order + n, low, [this](int32_t at, uint64_t bound) {
                return m_server[at].size < bound;
            });
        for (; k < m_order + n && m_server[*k].size <= high; k++)
            if (Near(d, m_server[*k])) m_server[*k].wantHead = d.wantHead = true;
    }
}
