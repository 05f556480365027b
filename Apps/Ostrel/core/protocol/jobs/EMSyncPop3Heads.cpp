// The POP3 sync of a server without UIDL: each message is known by a
// digest of its header block, and where look-alikes share one by the digest
// of its whole bytes too (EMPop3Keys.h).
#include "EMJobFrame.h"
#include "EMPop3Keys.h"
#include "EMPop3Session.h"
#include "EMProtocolText.h"
#include "ZArray.h"

#include <new>

namespace {

bool HeldUnder(const EMPop3Session& s, const EMMailDigest& head, const EMMailDigest* whole) {
    ZString key;
    EMProtocol::Pop3HeadKey(key, head, whole);
    return s.Held(key);
}

// What the first walk learns, newest first: each message's header digest
// (heads), and in seen its number, without TOP its whole digest too, and
// the bytes of a message the store may not hold, kept for the second walk.
class Scan {
public:
    struct Seen {
        int32_t number;
        int32_t keptAt; // in kept, or -1
        bool hasWhole;
        EMMailDigest whole;
    };

    ~Scan() {
        heads.FreeData();
        seen.FreeData();
        delete[] kept;
    }
    bool Init(int32_t capacity) {
        kept = new (std::nothrow) ZBytes[size_t(capacity)];
        return kept && heads.Init(sizeof(EMMailDigest), 64) && seen.Init(sizeof(Seen), 64);
    }
    const EMMailDigest& Head(uint32_t i) const { return static_cast<EMMailDigest*>(heads.data)[i]; }
    Seen& At(uint32_t i) { return static_cast<Seen*>(seen.data)[i]; }

    // The header digests, newest first: TOP n 0, or the RETR itself once
    // the server refuses TOP. The walk stops once it has met capacity
    // messages the store holds by no key, unless it met one held by the
    // bare key of its header digest: only the whole maildrop shows whether
    // a look-alike of it is there. False when the conversation broke off.
    bool Walk(EMPop3Session& s, const EMProtocol::EMPop3LookAlikes& byStore) {
        bool top = true;
        int32_t fresh = 0;
        bool heldByHead = false;
        for (int32_t n = s.context.total; n >= 1; n--) {
            if (fresh >= s.context.capacity && !heldByHead) break;
            if (EMProtocol::IsJobCancelled()) return false;
            ZBytes bytes;
            int32_t result = 0;
            if (top && !s.Fetch(n, true, &bytes, &result)) return false;
            if (top && result == ZPOP3Client::kErr) {
                top = false;
                EMProtocol::AppendFormat(s.context.transcript, "C: TOP %d 0\nS: -ERR %s\n", n,
                                         s.engine.StatusText().CStr());
            }
            if (!top && !s.Retrieve(n, &bytes)) return false;
            if (bytes.Size() == 0) continue;
            EMMailDigest head = EMProtocol::HeaderDigest(bytes);
            Seen m = {n, -1, !top, {}};
            if (!top) m.whole = EMProtocol::WholeDigest(bytes);
            if (!byStore.Shared(head)) {
                if (HeldUnder(s, head, nullptr)) {
                    heldByHead = true;
                } else if (fresh++ < s.context.capacity && !top) {
                    m.keptAt = fresh - 1;
                    kept[m.keptAt] = static_cast<ZBytes&&>(bytes);
                }
            }
            if (!heads.Push(&head) || !seen.Push(&m)) return false;
        }
        return true;
    }

    ZArray heads = {};
    ZArray seen = {};
    ZBytes* kept = nullptr;
};

// Newest first, what the store does not hold: a message is keyed by its
// header digest, or where look-alikes share it by its whole bytes too
// (their RETR, also when held, is the price of telling them apart).
void FetchUnheld(EMPop3Session& s, Scan& scan, const EMProtocol::EMPop3LookAlikes& lookAlikes) {
    int32_t skipped = 0;
    for (uint32_t i = 0; i < scan.seen.count && s.Room(); i++) {
        Scan::Seen& m = scan.At(i);
        ZBytes bytes;
        if (m.keptAt >= 0) bytes = static_cast<ZBytes&&>(scan.kept[m.keptAt]);
        bool shared = lookAlikes.Shared(scan.Head(i));
        if (shared && !m.hasWhole) {
            if (!s.Retrieve(m.number, &bytes)) break;
            if (bytes.Size() == 0) continue;
            m.whole = EMProtocol::WholeDigest(bytes);
        }
        ZString key;
        EMProtocol::Pop3HeadKey(key, scan.Head(i), shared ? &m.whole : nullptr);
        if (s.Held(key)) {
            skipped++;
            continue;
        }
        if (bytes.Size() == 0 && !s.Retrieve(m.number, &bytes)) break;
        if (bytes.Size() > 0) s.Keep(bytes, key);
    }
    if (skipped > 0)
        EMProtocol::AppendFormat(s.context.transcript,
                                 "P: [Incremental] Skipped %d already-synced messages (by header "
                                 "digest)\n",
                                 skipped);
}

} // namespace

// Without UIDL: first the header digests, for which messages look alike
// (on the server or to a key the store holds), then the fetch; held ones
// are skipped, so later syncs reach what earlier ones left behind.
void EMPop3FetchByHeaders(EMPop3Session& s) {
    const EMSyncState* state = s.context.state;
    const ZString* held = state ? state->pop3Uids : nullptr;
    int32_t heldCount = held ? state->pop3UidCount : 0;
    Scan scan;
    EMProtocol::EMPop3LookAlikes byStore, lookAlikes;
    if (!scan.Init(s.context.capacity) || !byStore.Build(nullptr, 0, held, heldCount) ||
        !scan.Walk(s, byStore) ||
        !lookAlikes.Build(static_cast<const EMMailDigest*>(scan.heads.data),
                          int32_t(scan.heads.count), held, heldCount))
        return;
    FetchUnheld(s, scan, lookAlikes);
}
