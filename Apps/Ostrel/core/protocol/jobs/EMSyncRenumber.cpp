// After a UIDVALIDITY reset: the server's messages by UID, RFC822.SIZE and
// Message-ID, paired with the stored ones, so that only unpaired messages
// are fetched and the store can move its records to the new UIDs.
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

// The number after word (e.g. "RFC822.SIZE ") before the line's literal.
uint32_t NumberAfter(const ZString& line, const char* word) {
    const char* text = line.CStr();
    int32_t end = 0;
    while (end < line.Length() && text[end] != '{' && text[end] != '\r' && text[end] != '\n')
        end++;
    int32_t at = ZString::SearchData(text, end, word, int32_t(strlen(word)));
    if (at < 0) return 0;
    unsigned long long value = strtoull(text + at + strlen(word), nullptr, 10);
    return value <= 0xFFFFFFFFull ? uint32_t(value) : 0;
}

// The Message-ID header's value in the literal of a HEADER.FIELDS answer
// (the engine keeps a literal's bytes right after its "{n}").
uint64_t HeaderIdHash(const ZString& line) {
    const char* text = line.CStr();
    int32_t length = line.Length();
    const void* close = memchr(text, '}', size_t(length));
    if (!close) return 0;
    int32_t start = int32_t(static_cast<const char*>(close) - text) + 1;
    if (start + 1 < length && text[start] == '\r' && text[start + 1] == '\n') start += 2;
    for (int32_t at = start; at + 11 < length; at++) {
        bool lineStart = at == start || text[at - 1] == '\n';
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

bool EMSyncPairEnvelopes(const ZIMAPClient& reply, const EMSyncState& state, ZArray* pairs) {
    int32_t count = reply.UntaggedCount();
    auto* server =
        static_cast<ServerEnvelope*>(ZMalloc(sizeof(ServerEnvelope) * (uint64_t(count) + 1)));
    auto* stored = static_cast<EMKnownEnvelope*>(
        ZMalloc(sizeof(EMKnownEnvelope) * (uint64_t(state.envelopeCount) + 1)));
    bool ok = server && stored;
    int32_t n = 0;
    for (int32_t i = 0; ok && i < count; i++) {
        const ZString& line = reply.UntaggedLine(i);
        uint32_t uid = NumberAfter(line, "UID ");
        if (!uid) continue;
        server[n++] = {uid, NumberAfter(line, "RFC822.SIZE "), HeaderIdHash(line), false};
    }
    if (ok) {
        std::sort(server, server + n,
                  [](const ServerEnvelope& a, const ServerEnvelope& b) { return a.uid < b.uid; });
        memcpy(stored, state.envelopes, sizeof(EMKnownEnvelope) * size_t(state.envelopeCount));
        std::sort(stored, stored + state.envelopeCount, ByUid);
    }
    // Quadratic only in the messages of one Message-ID and size: the
    // server side is searched from a sorted index by key.
    auto* order =
        ok ? static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(n) + 1))) : nullptr;
    ok = ok && order;
    if (ok) {
        for (int32_t i = 0; i < n; i++)
            order[i] = i;
        std::stable_sort(order, order + n, [server](int32_t a, int32_t b) {
            if (server[a].idHash != server[b].idHash) return server[a].idHash < server[b].idHash;
            return server[a].size < server[b].size;
        });
    }
    for (int32_t i = 0; ok && i < state.envelopeCount; i++) {
        const EMKnownEnvelope& e = stored[i];
        int32_t* first = std::lower_bound(order, order + n, i, [&](int32_t k, int32_t) {
            const ServerEnvelope& s = server[k];
            return s.idHash != e.idHash ? s.idHash < e.idHash : s.size < e.size;
        });
        for (int32_t* k = first; k < order + n; k++) {
            ServerEnvelope& s = server[*k];
            if (s.idHash != e.idHash || s.size != e.size) break;
            if (s.claimed) continue;
            s.claimed = true;
            ok = pairs->Push(&e.uid) && pairs->Push(&s.uid);
            break;
        }
    }
    ZFree(order);
    ZFree(server);
    ZFree(stored);
    return ok;
}
