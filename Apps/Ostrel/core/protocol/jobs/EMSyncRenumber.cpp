// After a UIDVALIDITY reset: the server's messages by UID, RFC822.SIZE and
// Message-ID, paired with the stored ones, so that only unpaired messages
// are fetched and the store can move its records to the new UIDs. A
// pairing that proves nothing loses mail (the server's message is never
// fetched), one fetch too many only costs bytes: where in doubt, fetch.
#include "EMEnvelopePairing.h"
#include "EMEnvelopeRuns.h"
#include "EMImapText.h"
#include "EMMailDigest.h"
#include "EMSyncJob.h"
#include "ZAlloc.h"
#include "ZArray.h"
#include "ZAscii.h"
#include "ZIMAPClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The digest of the Message-ID header's value in the bytes of a
// HEADER.FIELDS answer; false for none.
bool HeaderIdDigest(const char* text, int32_t length, EMMailDigest* out) {
    for (int32_t at = 0; at + 11 < length; at++) {
        bool lineStart = at == 0 || text[at - 1] == '\n';
        if (!lineStart || !ZAscii::StartsWithNoCase(text + at, length - at, "Message-ID:"))
            continue;
        int32_t from = at + 11, to = from;
        // The value runs to the end of the header, folded lines included.
        while (to < length && !(text[to] == '\n' && (to + 1 >= length || (text[to + 1] != ' ' &&
                                                                          text[to + 1] != '\t'))))
            to++;
        return EMProtocol::MessageIdDigest(text + from, to - from, out);
    }
    *out = EMMailDigest{};
    return false;
}

} // namespace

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
        Server& s = m_server[m_serverCount++];
        s = {items.uid, items.size, false, {}, false, false, false, {}};
        if (items.headerAt >= 0)
            s.hasId = HeaderIdDigest(line.CStr() + items.headerAt, items.headerLength, &s.id);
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
    // Those without a Message-ID sort together under the zero digest,
    // which no lookup asks for.
    auto storedId = [](const Stored& d) -> const EMMailDigest& { return d.e->id; };
    auto serverId = [this](int32_t k) -> const EMMailDigest& { return m_server[k].id; };
    const auto before = EMProtocol::DigestBefore;
    std::sort(m_stored, m_stored + m_storedCount,
              [&](const Stored& a, const Stored& b) { return before(storedId(a), storedId(b)); });
    for (int32_t i = 0; i < m_serverCount; i++)
        m_order[i] = i;
    std::sort(m_order, m_order + m_serverCount,
              [&](int32_t a, int32_t b) { return before(serverId(a), serverId(b)); });
    for (int32_t i = 0; i < m_storedCount; i++) {
        const Stored& d = m_stored[i];
        const EMMailDigest& id = d.e->id;
        if (!d.e->hasId || d.e->uid == 0 || d.e->size == 0 ||
            !SoleOf(m_stored, m_stored + m_storedCount, id, storedId, before))
            continue;
        const int32_t* k = SoleOf(m_order, m_order + m_serverCount, id, serverId, before);
        if (k && m_server[*k].size == d.e->size && !Claim(&m_server[*k], d, pairs)) return false;
    }
    return true;
}
