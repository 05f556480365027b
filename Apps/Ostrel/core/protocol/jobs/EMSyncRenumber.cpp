// After a UIDVALIDITY reset: the server's messages by UID, RFC822.SIZE and
// Message-ID, paired with the stored ones, so that only unpaired messages
// are fetched and the store can move its records to the new UIDs. A
// pairing that proves nothing loses mail (the server's message is never
// fetched), one fetch too many only costs bytes: where in doubt, fetch.
#include "EMEnvelopePairing.h"
#include "EMEnvelopeRuns.h"
#include "EMImapText.h"
#include "EMSyncJob.h"
#include "ZAlloc.h"
#include "ZArray.h"
#include "ZAscii.h"
#include "ZIMAPClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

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

EMEnvelopePairing::~EMEnvelopePairing() {
    ZFree(m_server);
    ZFree(m_order);
    ZFree(m_stored);
    ZFree(m_heads);
}

bool EMEnvelopePairing::Claim(Server* s, const Stored& d, ZArray* pairs) {
    s->claimed = true;
    return pairs->Push(&d.e->uid) && pairs->Push(&s->uid);
}

// A Message-ID proves a pair only where each side holds it once (copies,
// one the last reset left without a UID, a message sent again make it no
// proof) and the sizes are the same to the byte: a message corrected under
// its Message-ID, or a size the server only estimates, is fetched.
bool EMEnvelopePairing::PairByMessageId(const ZIMAPClient& reply, const EMSyncState& state,
                                        ZArray* pairs) {
    int32_t count = reply.UntaggedCount();
    uint64_t stored = uint64_t(state.envelopeCount) + 1;
    m_server = static_cast<Server*>(ZMalloc(sizeof(Server) * (uint64_t(count) + 1)));
    m_order = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(count) + 1)));
    m_stored = static_cast<Stored*>(ZMalloc(sizeof(Stored) * stored));
    m_heads = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * stored));
    if (!m_server || !m_order || !m_stored || !m_heads) return false;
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
        m_stored[m_storedCount++] = {&state.envelopes[i], false, {}};
    auto storedId = [](const Stored& d) { return d.e->idHash; };
    auto serverId = [this](int32_t k) { return m_server[k].idHash; };
    std::sort(m_stored, m_stored + m_storedCount,
              [&](const Stored& a, const Stored& b) { return storedId(a) < storedId(b); });
    for (int32_t i = 0; i < m_serverCount; i++)
        m_order[i] = i;
    std::sort(m_order, m_order + m_serverCount,
              [&](int32_t a, int32_t b) { return serverId(a) < serverId(b); });
    std::less<uint64_t> before;
    for (int32_t i = 0; i < m_storedCount; i++) {
        const Stored& d = m_stored[i];
        uint64_t id = d.e->idHash;
        if (id == 0 || d.e->uid == 0 || d.e->size == 0 ||
            !SoleOf(m_stored, m_stored + m_storedCount, id, storedId, before))
            continue;
        const int32_t* k = SoleOf(m_order, m_order + m_serverCount, id, serverId, before);
        if (k && m_server[*k].size == d.e->size && !Claim(&m_server[*k], d, pairs)) return false;
    }
    return true;
}
