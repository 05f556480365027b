// ZI18n: the dictionary state, its hash index and the spin lock around it.
#include "ZI18n.h"

#include <atomic>
#include <cstring>
#include <emmintrin.h>

#include "ZChecksum.h"
#include "ZJson.h"
#include "ZSysEnv.h"

namespace {

// Keeps the language choice and a hash index over the caller's table in one shared state behind a
// spin lock. SetDictionary fills an open-addressed index with entry numbers; Translate hashes its
// text the same way and walks the same slots until it meets a match or an empty one. Functions
// ending in Locked expect the caller to hold the lock. The lock is not recursive, so calling
// SystemLang, EffectiveLang or another function that takes it while holding it would spin forever.
constexpr int32_t kMaxIndex = 4096;

struct State {
    std::atomic<int32_t> lock{0};
    int32_t mode = ZI18n::kAuto;
    int32_t effective = ZI18n::kChinese;
    bool effectiveSet = false;
    int32_t systemLang = 0;
    bool systemDetected = false;
    const ZI18nEntry* entries = nullptr;
    int32_t count = 0;
    // Entry numbers, with -1 for an empty slot. Before SetDictionary runs the slots are all 0, so
    // Translate has to check entries first.
    int32_t index[kMaxIndex];
    // Must stay a power of two, because slots are picked with the mask size - 1.
    int32_t indexSize = 4;
};

State g_state;

// Held only for a few memory operations and a lookup.
struct SpinGuard {
    SpinGuard() {
        int32_t expected = 0;
        while (!g_state.lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            // A failed exchange stores the value it saw in expected; left at 1, the next try would
            // swap 1 for 1 and enter while another thread holds the lock.
            expected = 0;
            _mm_pause();
        }
    }
    ~SpinGuard() { g_state.lock.store(0, std::memory_order_release); }
};

uint32_t Hash(const char* text) {
    return ZFnv1a32(text, static_cast<int32_t>(std::strlen(text)));
}

int32_t DetectSystemLangLocked() {
    if (!g_state.systemDetected) {
        char name[64];
        ZSysLocaleName(name, sizeof name);
        g_state.systemLang = name[0] == 'z' && name[1] == 'h' ? ZI18n::kChinese : ZI18n::kEnglish;
        g_state.systemDetected = true;
    }
    return g_state.systemLang;
}

int32_t EffectiveLocked() {
    // Covers a call made before any SetLang: the system language is looked up on first use and
    // then kept.
    if (!g_state.effectiveSet && g_state.mode == ZI18n::kAuto) {
        g_state.effective = DetectSystemLangLocked();
        g_state.effectiveSet = true;
    }
    return g_state.effective;
}

} // namespace

namespace ZI18n {

int32_t ParseLang(const char* text) {
    if (!text) return kAuto;
    if (!std::strcmp(text, "zh")) return kChinese;
    if (!std::strcmp(text, "en")) return kEnglish;
    return kAuto;
}

int32_t SystemLang() {
    SpinGuard guard;
    return DetectSystemLangLocked();
}

void SetLang(int32_t mode) {
    if (mode != kChinese && mode != kEnglish) mode = kAuto;
    SpinGuard guard;
    g_state.mode = mode;
    g_state.effective = mode == kAuto ? DetectSystemLangLocked() : mode;
    g_state.effectiveSet = true;
}

int32_t EffectiveLang() {
    SpinGuard guard;
    return EffectiveLocked();
}

void SetDictionary(const ZI18nEntry* entries, int32_t count) {
    if (!entries || count <= 0) return;
    SpinGuard guard;
    g_state.entries = entries;
    g_state.count = count;
    for (int32_t& slot : g_state.index)
        slot = -1;
    int32_t size = 4;
    // Aims for a table at most half full, so probes stay short: 100 entries give 256 slots. The
    // 64-bit product cannot overflow for a large count.
    while (size < kMaxIndex && size < 2 * int64_t(count))
        size *= 2;
    g_state.indexSize = size;
    for (int32_t e = 0; e < count; e++) {
        if (!entries[e].key) continue;
        uint32_t h = Hash(entries[e].key);
        for (int32_t j = 0; j < size; j++) {
            int32_t& slot = g_state.index[(h + j) & (size - 1)];
            // Of two entries with the same key the earlier one takes the earlier slot on their
            // shared path, so it is the one Translate finds.
            if (slot < 0) {
                slot = e;
                break;
            }
        }
    }
}

const char* Translate(const char* text) {
    if (!text || !*text) return text;
    uint32_t h = Hash(text);
    SpinGuard guard;
    if (EffectiveLocked() == kChinese || !g_state.entries) return text;
    int32_t size = g_state.indexSize;
    for (int32_t j = 0; j < size; j++) {
        int32_t e = g_state.index[(h + j) & (size - 1)];
        // Single slots are never emptied, so a gap on the path proves that the key was not
        // indexed.
        if (e < 0) break;
        if (e >= g_state.count) continue;
        const ZI18nEntry& entry = g_state.entries[e];
        if (!entry.key || std::strcmp(entry.key, text)) continue;
        return entry.translation && *entry.translation ? entry.translation : text;
    }
    return text;
}

ZString BundleJson() {
    ZString out = ZString::FromCString("{\"lang\":\"");
    SpinGuard guard;
    int32_t mode = g_state.mode;
    bool english = EffectiveLocked() == kEnglish;
    out.AppendCString(mode == kChinese ? "zh" : mode == kEnglish ? "en" : "auto");
    out.AppendCString(english ? "\",\"eff\":\"en\",\"dict\":{" : "\",\"eff\":\"zh\",\"dict\":{");
    bool first = true;
    for (int32_t e = 0; english && e < g_state.count; e++) {
        const ZI18nEntry& entry = g_state.entries[e];
        if (!entry.key || !entry.translation || !*entry.translation) continue;
        out.AppendCString(first ? "\"" : ",\"");
        AppendEscaped(out, entry.key);
        out.AppendCString("\":\"");
        AppendEscaped(out, entry.translation);
        out.AppendChar('"');
        // Cleared only once an entry is written, so skipped entries leave no stray comma.
        first = false;
    }
    out.AppendCString("}}");
    return out;
}

void AppendEscaped(ZString& out, const char* text) {
    if (text) ZJsonAppendEscaped(out, text, ZString::StrLen(text));
}

} // namespace ZI18n
