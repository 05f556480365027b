// The breadcrumb ring: a slot is claimed by an atomic increment of the
// counter, marked busy (sequence 0), filled, and published by writing its
// number last. No lock: any thread may record while a report reads.
#include "RZCrashRedact.h"
#include "RZCrashState.h"
#include "RZCrashText.h"
#include "ZSysClock.h"
#include "ZSysMisc.h"

#include <cstring>

namespace {

using Crumb = RZCrashBreadcrumb;

// The four texts of an entry as they will be stored.
struct Texts {
    char category[Crumb::kCategoryBytes];
    char summary[Crumb::kSummaryBytes];
    char text[Crumb::kTextBytes];
    char detail[Crumb::kDetailBytes];
};
static_assert(sizeof(Texts) == Crumb::kWords * 8);
static_assert(offsetof(Texts, summary) == Crumb::kSummary * 8);
static_assert(offsetof(Texts, text) == Crumb::kText * 8);
static_assert(offsetof(Texts, detail) == Crumb::kDetail * 8);

void StoreRedacted(char* dest, int32_t size, const char* source) {
    RZCrashCopyText(dest, size, RZCrashLooksSensitive(source) ? kRZCrashRedacted : source);
}

void Fill(Texts* t, const char* category, const char* text, const char* detail) {
    RZCrashCopyText(t->category, sizeof t->category, category && *category ? category : "app");
    StoreRedacted(t->text, sizeof t->text, text);
    StoreRedacted(t->detail, sizeof t->detail, detail);
    char joined[sizeof t->text + 2 + sizeof t->detail];
    RZCrashWriter w{joined, int32_t(sizeof joined) - 1, 0, false};
    w.Text(t->text);
    if (t->detail[0]) {
        w.Text(": ");
        w.Text(t->detail);
    }
    RZCrashCopyText(t->summary, sizeof t->summary, joined);
}

int64_t ElapsedSinceStart(uint64_t now) {
    uint64_t start = gRZCrash.startMs;
    return now >= start ? int64_t(now - start) : 0;
}

} // namespace

void RZCrash::AddBreadcrumb(const char* category, const char* text, const char* detail) {
    if (!text || !*text) return;
    Texts t;
    Fill(&t, category, text, detail);
    uint64_t words[Crumb::kWords];
    memcpy(words, &t, sizeof words);

    uint32_t old = uint32_t(gRZCrash.breadcrumbCount.fetch_add(1, std::memory_order_relaxed));
    Crumb& e = gRZCrash.ring[old % kRZCrashRingSize];
    e.sequence.exchange(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    uint64_t now = ZSysMonotonicMs();
    e.thread.store(ZSysThreadId(), std::memory_order_relaxed);
    e.timeMs.store(int64_t(now), std::memory_order_relaxed);
    e.elapsedMs.store(ElapsedSinceStart(now), std::memory_order_relaxed);
    for (int32_t i = 0; i < Crumb::kWords; ++i)
        e.texts[i].store(words[i], std::memory_order_relaxed);
    e.sequence.exchange(int32_t(old + 1), std::memory_order_release);
}

bool RZCrashReadBreadcrumb(int32_t number, RZCrashBreadcrumbCopy* out) {
    if (number <= 0) return false;
    const Crumb& e = gRZCrash.ring[uint32_t(number - 1) % kRZCrashRingSize];
    if (e.sequence.load(std::memory_order_acquire) != number) return false;
    uint64_t words[Crumb::kWords];
    for (int32_t i = 0; i < Crumb::kWords; ++i)
        words[i] = e.texts[i].load(std::memory_order_relaxed);
    out->thread = e.thread.load(std::memory_order_relaxed);
    out->elapsedMs = e.elapsedMs.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // A writer that took the slot meanwhile may have torn the copy.
    if (e.sequence.load(std::memory_order_relaxed) != number) return false;
    Texts t;
    memcpy(&t, words, sizeof t);
    out->sequence = number;
    RZCrashCopyText(out->category, sizeof out->category, t.category);
    RZCrashCopyText(out->text, sizeof out->text, t.text);
    RZCrashCopyText(out->detail, sizeof out->detail, t.detail);
    return true;
}
