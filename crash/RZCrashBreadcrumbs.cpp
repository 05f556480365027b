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

// The four texts of an entry as they will be stored, laid out as the
// entry's words, with the length of each.
struct Texts {
    union {
        uint64_t words[Crumb::kWords];
        struct {
            char category[Crumb::kCategoryBytes];
            char summary[Crumb::kSummaryBytes];
            char text[Crumb::kTextBytes];
            char detail[Crumb::kDetailBytes];
        } f;
    };
    int32_t categoryLength, summaryLength, textLength, detailLength;
};
static_assert(offsetof(Texts, f.summary) == Crumb::kSummary * 8);
static_assert(offsetof(Texts, f.text) == Crumb::kText * 8);
static_assert(offsetof(Texts, f.detail) == Crumb::kDetail * 8);

int32_t StoreRedacted(char* dest, int32_t size, const char* source) {
    return RZCrashCopyText(dest, size, RZCrashLooksSensitive(source) ? kRZCrashRedacted : source);
}

// The summary is the stored text, and ": " and the stored detail when there
// is one, cut like any field.
int32_t Summarise(Texts* t) {
    char joined[sizeof t->f.text + 2 + sizeof t->f.detail];
    memcpy(joined, t->f.text, size_t(t->textLength));
    int32_t n = t->textLength;
    if (t->detailLength > 0) {
        memcpy(joined + n, ": ", 2);
        memcpy(joined + n + 2, t->f.detail, size_t(t->detailLength));
        n += 2 + t->detailLength;
    }
    joined[n] = 0;
    return RZCrashCopyText(t->f.summary, sizeof t->f.summary, joined);
}

void Fill(Texts* t, const char* category, const char* text, const char* detail) {
    t->categoryLength = RZCrashCopyText(t->f.category, sizeof t->f.category,
                                        category && *category ? category : "app");
    t->textLength = StoreRedacted(t->f.text, sizeof t->f.text, text);
    t->detailLength = StoreRedacted(t->f.detail, sizeof t->f.detail, detail);
    t->summaryLength = Summarise(t);
}

int64_t ElapsedSinceStart(uint64_t now) {
    uint64_t start = gRZCrash.startMs;
    return now >= start ? int64_t(now - start) : 0;
}

// Only the words up to a field's NUL: what lies after it is never read.
void StoreField(Crumb& e, const Texts& t, int32_t firstWord, int32_t length) {
    for (int32_t i = firstWord, end = firstWord + length / 8 + 1; i < end; ++i)
        e.texts[i].store(t.words[i], std::memory_order_release);
}

} // namespace

void RZCrash::AddBreadcrumb(const char* category, const char* text, const char* detail) {
    if (!text || !*text) return;
    Texts t;
    Fill(&t, category, text, detail);

    uint32_t old = uint32_t(gRZCrash.breadcrumbCount.fetch_add(1, std::memory_order_relaxed));
    Crumb& e = gRZCrash.ring[old % kRZCrashRingSize];
    // Fields are stored with release and loaded with acquire: a reader that
    // sees any new field then also sees the busy mark before it.
    e.sequence.exchange(0, std::memory_order_acq_rel);
    uint64_t now = ZSysMonotonicMs();
    e.thread.store(ZSysThreadId(), std::memory_order_release);
    e.timeMs.store(int64_t(now), std::memory_order_release);
    e.elapsedMs.store(ElapsedSinceStart(now), std::memory_order_release);
    StoreField(e, t, Crumb::kCategory, t.categoryLength);
    StoreField(e, t, Crumb::kSummary, t.summaryLength);
    StoreField(e, t, Crumb::kText, t.textLength);
    StoreField(e, t, Crumb::kDetail, t.detailLength);
    e.sequence.exchange(int32_t(old + 1), std::memory_order_release);
}

bool RZCrashReadBreadcrumb(int32_t number, RZCrashBreadcrumbCopy* out) {
    if (number <= 0) return false;
    const Crumb& e = gRZCrash.ring[uint32_t(number - 1) % kRZCrashRingSize];
    if (e.sequence.load(std::memory_order_acquire) != number) return false;
    uint64_t words[Crumb::kWords];
    for (int32_t i = 0; i < Crumb::kWords; ++i)
        words[i] = e.texts[i].load(std::memory_order_acquire);
    out->thread = e.thread.load(std::memory_order_acquire);
    out->elapsedMs = e.elapsedMs.load(std::memory_order_acquire);
    // A writer that took the slot meanwhile may have torn the copy.
    if (e.sequence.load(std::memory_order_relaxed) != number) return false;
    Texts t;
    memcpy(t.words, words, sizeof words);
    out->sequence = number;
    RZCrashCopyText(out->category, sizeof out->category, t.f.category);
    RZCrashCopyText(out->text, sizeof out->text, t.f.text);
    RZCrashCopyText(out->detail, sizeof out->detail, t.f.detail);
    return true;
}
