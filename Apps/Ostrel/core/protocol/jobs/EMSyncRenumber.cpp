// After a UIDVALIDITY reset: the server's messages by UID, RFC822.SIZE and
// Message-ID, paired with the stored ones, so that only unpaired messages
// are fetched and the store can move its records to the new UIDs.
#include "EMImapText.h"
#include "EMSyncJob.h"
#include "EMSyncSteps.h"
#include "ZAlloc.h"
#include "ZAscii.h"
#include "ZIMAPClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct ServerEnvelope {
    uint32_t uid;
    uint32_t size;
    uint64_t idHash;
    bool claimed;
};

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

bool ByUid(const EMKnownEnvelope& a, const EMKnownEnvelope& b) {
    return a.uid < b.uid;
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
// counted otherwise): near enough to tell apart messages without a
// Message-ID, or copies of one Message-ID.
bool NearSize(uint32_t a, uint32_t b) {
    uint32_t larger = a > b ? a : b, gap = a > b ? a - b : b - a;
    return gap <= 64 + larger / 32;
}

struct Pairing {
    ServerEnvelope* server = nullptr;
    int32_t n = 0;
    int32_t* order = nullptr; // server indices by Message-ID hash, then size

    bool Before(int32_t k, uint64_t idHash, uint32_t size) const {
        const ServerEnvelope& s = server[k];
        return s.idHash != idHash ? s.idHash < idHash : s.size < size;
    }
    int32_t* LowerBound(uint64_t idHash, uint32_t size) const {
        return std::lower_bound(order, order + n, 0,
                                [&](int32_t k, int32_t) { return Before(k, idHash, size); });
    }
    // The first unclaimed server message of the same Message-ID and size.
    ServerEnvelope* Exact(const EMKnownEnvelope& e) const {
        for (int32_t* k = LowerBound(e.idHash, e.size); k < order + n; k++) {
            ServerEnvelope& s = server[*k];
            if (s.idHash != e.idHash || s.size != e.size) return nullptr;
            if (!s.claimed) return &s;
        }
        return nullptr;
    }
    // The unclaimed one of the same Message-ID nearest in size (any size
    // for a Message-ID; near sizes only without one).
    ServerEnvelope* Nearest(const EMKnownEnvelope& e) const {
        int32_t* at = LowerBound(e.idHash, e.size);
        ServerEnvelope* best = nullptr;
        uint32_t bestGap = 0;
        for (int32_t* k = at; k < order + n && server[*k].idHash == e.idHash; k++)
            if (!server[*k].claimed) {
                best = &server[*k];
                bestGap = best->size - e.size;
                break;
            }
        for (int32_t* k = at; k > order && server[k[-1]].idHash == e.idHash; k--) {
            ServerEnvelope& s = server[k[-1]];
            if (s.claimed) continue;
            if (!best || e.size - s.size <= bestGap) best = &s;
            break;
        }
        if (best && e.idHash == 0 && !NearSize(best->size, e.size)) return nullptr;
        return best;
    }
};

bool Claim(ServerEnvelope* s, const EMKnownEnvelope& e, ZArray* pairs) {
    s->claimed = true;
    return pairs->Push(&e.uid) && pairs->Push(&s->uid);
}

} // namespace

// Exact matches first (Message-ID and size), so that copies sharing a
// Message-ID keep their own; then by Message-ID alone, the size only
// choosing among copies; a message without one only by a near size.
bool EMSyncPairEnvelopes(const ZIMAPClient& reply, const EMSyncState& state, ZArray* pairs) {
    int32_t count = reply.UntaggedCount();
    Pairing p;
    p.server =
        static_cast<ServerEnvelope*>(ZMalloc(sizeof(ServerEnvelope) * (uint64_t(count) + 1)));
    auto* stored = static_cast<EMKnownEnvelope*>(
        ZMalloc(sizeof(EMKnownEnvelope) * (uint64_t(state.envelopeCount) + 1)));
    auto* paired = static_cast<bool*>(ZMalloc(uint64_t(state.envelopeCount) + 1));
    bool ok = p.server && stored && paired;
    EMFetchItems items;
    for (int32_t i = 0; ok && i < count; i++) {
        const ZString& line = reply.UntaggedLine(i);
        if (!EMProtocol::ParseFetchItems(line, &items) || !items.uid) continue;
        uint64_t idHash = items.headerAt >= 0
                              ? HeaderIdHash(line.CStr() + items.headerAt, items.headerLength)
                              : 0;
        p.server[p.n++] = {items.uid, items.size, idHash, false};
    }
    if (ok) {
        std::sort(p.server, p.server + p.n,
                  [](const ServerEnvelope& a, const ServerEnvelope& b) { return a.uid < b.uid; });
        memcpy(stored, state.envelopes, sizeof(EMKnownEnvelope) * size_t(state.envelopeCount));
        std::sort(stored, stored + state.envelopeCount, ByUid);
        memset(paired, 0, size_t(state.envelopeCount));
        p.order = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(p.n) + 1)));
        ok = p.order;
    }
    if (ok) {
        for (int32_t i = 0; i < p.n; i++)
            p.order[i] = i;
        std::stable_sort(p.order, p.order + p.n, [&p](int32_t a, int32_t b) {
            return p.Before(a, p.server[b].idHash, p.server[b].size);
        });
    }
    for (int32_t i = 0; ok && i < state.envelopeCount; i++) {
        ServerEnvelope* s = p.Exact(stored[i]);
        if (!s) continue;
        paired[i] = true;
        ok = Claim(s, stored[i], pairs);
    }
    for (int32_t i = 0; ok && i < state.envelopeCount; i++) {
        ServerEnvelope* s = paired[i] ? nullptr : p.Nearest(stored[i]);
        if (s) ok = Claim(s, stored[i], pairs);
    }
    ZFree(p.order);
    ZFree(p.server);
    ZFree(stored);
    ZFree(paired);
    return ok;
}
