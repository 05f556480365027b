// ZEmitBreadcrumb into the crash reporter's ring against the same work done
// the obvious way: each of the 22 names looked for with glibc's strcasestr,
// fields copied with strnlen and memcpy into a ring of the same shape, with
// the same clock and thread id.
// Ratio: peer time / our time (above 1: ours is faster).
#include "RZCrash.h"
#include "ZBenchRatio.h"
#include "ZBreadcrumb.h"
#include "ZSysClock.h"
#include "ZSysMisc.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace {

// Times ZEmitBreadcrumb with either the crash reporter's sink or a hand-written peer behind it.
// Emit installs the sink, repeats the call for one of four inputs and removes the sink again, so
// both sides go through the same entry. The peer claims a slot in a 32-entry ring, marks it
// unfinished, fills in the redacted fields and a joined summary, and publishes it last.
const char kRedacted[] = "{...<sensitive-fields-redacted>...}";
// Matched anywhere in the text and in any letter case, so "pin" is also found in "shipping".
const char* const kNames[] = {
    "mnemonic",   "privatekey", "private_key", "passphrase",    "password", "secret",
    "keyhex",     "seed",       "apikey",      "api_key",       "\"key\"",  "token",
    "pin_code",   "pin",        "bearer",      "authorization", "cookie",   "accesskey",
    "access_key", "xprv",       "wif",         "keystore",
};

// A text without any of the names pays for all 22 searches, while "em.setPassword" stops at the
// fifth. Null counts as not sensitive.
bool PeerSensitive(const char* text) {
    if (!text) return false;
    for (const char* name : kNames)
        if (strcasestr(text, name)) return true;
    return false;
}

// Bounded copy: at most size - 1 bytes, line breaks as blanks.
void PeerCopy(char* dest, size_t size, const char* source) {
    size_t n = source ? strnlen(source, size - 1) : 0;
    // The empty string stands in for null because memcpy must not be given a null pointer, even
    // for zero bytes.
    memcpy(dest, source ? source : "", n);
    // Must come before the loop, since strpbrk needs the terminator to stop.
    dest[n] = 0;
    for (char* p = dest; (p = strpbrk(p, "\r\n"));)
        *p = ' ';
}

struct PeerEntry {
    // 0 while the slot is unused or being written, otherwise the entry's number counted from 1.
    std::atomic<int32_t> sequence;
    uint32_t thread;
    int64_t elapsed, time;
    char category[24], summary[128], text[64], detail[160];
};
PeerEntry gPeerRing[32];
std::atomic<int32_t> gPeerCount{0};

void PeerBreadcrumb(const char* category, const char* text, const char* detail) {
    if (!text || !*text) return;
    // Gives every caller a number of its own. The cast below keeps the index within 0 to 31 even
    // after the counter wraps to negative values.
    int32_t old = gPeerCount.fetch_add(1, std::memory_order_relaxed);
    PeerEntry& e = gPeerRing[uint32_t(old) % 32];
    e.sequence.exchange(0);
    e.thread = ZSysThreadId();
    e.time = e.elapsed = int64_t(ZSysMonotonicMs());
    PeerCopy(e.category, sizeof e.category, category && *category ? category : "app");
    PeerCopy(e.text, sizeof e.text, PeerSensitive(text) ? kRedacted : text);
    PeerCopy(e.detail, sizeof e.detail, PeerSensitive(detail) ? kRedacted : detail);
    // Large enough for 63 characters of text, the separator, 159 of detail and the terminator; the
    // copy into summary then cuts it to 127.
    char joined[64 + 2 + 160];
    size_t t = strlen(e.text), d = strlen(e.detail);
    memcpy(joined, e.text, t);
    if (d) {
        memcpy(joined + t, ": ", 2);
        memcpy(joined + t + 2, e.detail, d + 1);
    } else {
        joined[t] = 0;
    }
    PeerCopy(e.summary, sizeof e.summary, joined);
    // Release order makes the fields written above visible to a reader that loads this number with
    // acquire.
    e.sequence.exchange(old + 1, std::memory_order_release);
}

struct Input {
    const char *label, *category, *text, *detail;
};

// Only the second input contains a listed name. The text of the last one has 64 characters, one
// more than its field can hold.
const Input kInputs[] = {
    {"command", "bridge", "em.messageDetail", nullptr},
    {"secret", "bridge", "em.setPassword", nullptr},
    {"detail", "job", "sync finished",
     "account acc-3 folder INBOX fetched 42 new messages in 1830 ms over IMAP with TLS 1.3"},
    {"long", "http", "GET /api/v1/update/check?app=ostrel&version=1.4.2&build=20270303",
     "Accept-Encoding: gzip, deflate, br, zstd; User-Agent: Ostrel/1.4.2 (Linux x86_64); "
     "Connection: keep-alive; Cache-Control: no-cache"},
};

void Emit(benchmark::State& state, bool ours) {
    const Input& in = kInputs[state.range(0)];
    state.SetLabel(in.label);
    ZSetBreadcrumbSink(ours ? RZCrash::AddBreadcrumb : PeerBreadcrumb);
    for (auto _ : state)
        ZEmitBreadcrumb(in.category, in.text, in.detail);
    ZSetBreadcrumbSink(nullptr);
}

void Ours(benchmark::State& state) {
    Emit(state, true);
}
void Peer(benchmark::State& state) {
    Emit(state, false);
}

} // namespace

// The range must match the four entries of kInputs, which Emit indexes without a check.
BENCHMARK(Ours)->Name("breadcrumb/ours")->DenseRange(0, 3);
BENCHMARK(Peer)->Name("breadcrumb/peer")->DenseRange(0, 3);

ZBENCH_RATIO_MAIN()
