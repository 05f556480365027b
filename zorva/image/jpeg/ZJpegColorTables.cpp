/*
 * Builds the lookup tables that turn YCbCr samples into RGB without multiplying or clamping per
 * pixel. One static object holds both table groups, each with its own lock and flag. A builder
 * tests the flag, takes the lock, tests again, fills the memory and sets the flag last, so the
 * pointers may be read only after the flag was seen set or the builder returned true.
 */
#include "ZJpegColorTables.h"

#include "ZAlloc.h"
#include "ZMutex.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

struct Tables {
    ZMutex colourLock;
    ZMutex rangeLock;
    std::atomic<bool> colourBuilt{false};
    std::atomic<bool> rangeBuilt{false};
    int32_t* crToR = nullptr;
    int32_t* cbToB = nullptr;
    int32_t* crToG = nullptr;
    int32_t* cbToG = nullptr;
    uint8_t* range = nullptr; // 1408 bytes, base 256 bytes in
};

constexpr int32_t kRangeBytes = 1408;
constexpr int32_t kRangeBase = 256;

// Built on first use and never destroyed.
Tables& Get() {
    // The object is placed in static storage with placement new, so no destructor is registered to
    // run at exit. The locks are initialised inside the lambda, before any caller can get the
    // reference.
    static Tables* tables = [] {
        alignas(Tables) static unsigned char storage[sizeof(Tables)];
        Tables* t = new (storage) Tables();
        t->colourLock.Init();
        t->rangeLock.Init();
        return t;
    }();
    return *tables;
}

// Made before main, so the locks exist before any thread can race for them.
[[maybe_unused]] Tables& gEarly = Get();

void FreeColour(Tables& t) {
    ZFree(t.crToR);
    ZFree(t.cbToB);
    ZFree(t.crToG);
    ZFree(t.cbToG);
    // Nulling the pointers lets the next build start afresh after a partial failure.
    t.crToR = t.cbToB = t.crToG = t.cbToG = nullptr;
}

} // namespace

ZMutex* ZJpegColorTableLock() {
    return &Get().colourLock;
}
ZMutex* ZJpegRangeLimitLock() {
    return &Get().rangeLock;
}

bool ZJpegBuildColorTables() {
    Tables& t = Get();
    if (t.colourBuilt.load(std::memory_order_acquire)) return true;
    ZMutexLock guard(&t.colourLock);
    // Another thread may have finished the build while this one waited for the lock.
    if (t.colourBuilt.load(std::memory_order_acquire)) return true;
    t.crToR = static_cast<int32_t*>(ZMalloc(1024));
    t.cbToB = static_cast<int32_t*>(ZMalloc(1024));
    t.crToG = static_cast<int32_t*>(ZMalloc(1024));
    t.cbToG = static_cast<int32_t*>(ZMalloc(1024));
    if (!t.crToR || !t.cbToB || !t.crToG || !t.cbToG) {
        FreeColour(t);
        return false;
    }
    for (int32_t c = 0; c < 256; c++) {
        int32_t d = c - 128;
        // Factors are scaled by 65536 and 32768 rounds: 91881 stands for about 1.402, so c = 255
        // gives d = 127 and an entry of 178.
        t.crToR[c] = (d * 91881 + 32768) >> 16;
        t.cbToB[c] = (d * 116130 + 32768) >> 16;
        // The two green tables stay unshifted, as their entries are added before the shift by 16.
        // Only cbToG carries the 32768, so the sum is rounded once.
        t.crToG[c] = d * -46802;
        t.cbToG[c] = 32768 - d * 22554;
    }
    t.colourBuilt.exchange(true, std::memory_order_acq_rel);
    return true;
}

bool ZJpegBuildRangeLimitTable() {
    Tables& t = Get();
    if (t.rangeBuilt.load(std::memory_order_acquire)) return true;
    ZMutexLock guard(&t.rangeLock);
    if (t.rangeBuilt.load(std::memory_order_acquire)) return true;
    uint8_t* r = static_cast<uint8_t*>(ZMalloc(kRangeBytes));
    if (!r) return false;
    memset(r, 0, 256);
    for (int32_t i = 0; i < 256; i++)
        r[256 + i] = uint8_t(i);
    memset(r + 512, 255, 384);
    memset(r + 896, 0, 384);
    for (int32_t i = 0; i < 128; i++)
        r[1280 + i] = uint8_t(i);
    // The pointer is stored before the flag: a reader that sees rangeBuilt set uses it without the
    // lock.
    t.range = r;
    t.rangeBuilt.exchange(true, std::memory_order_acq_rel);
    return true;
}

const uint8_t* ZJpegRangeLimitTable() {
    Tables& t = Get();
    if (!t.rangeBuilt.load(std::memory_order_acquire) && !ZJpegBuildRangeLimitTable())
        return nullptr;
    return t.range + kRangeBase;
}

bool ZJpegGetColorTables(ZJpegColorTableSet* set) {
    const uint8_t* limit = ZJpegRangeLimitTable();
    // Both builds must succeed before the set is written, which keeps it untouched on failure.
    if (!limit || !ZJpegBuildColorTables()) return false;
    Tables& t = Get();
    *set = {t.crToR, t.cbToB, t.crToG, t.cbToG, limit};
    return true;
}

uint32_t ZJpegYCbCrToRgb(int32_t y, int32_t cb, int32_t cr) {
    ZJpegColorTableSet set;
    return ZJpegGetColorTables(&set) ? ZJpegTableYCbCr(set, y, cb, cr) : 0;
}
