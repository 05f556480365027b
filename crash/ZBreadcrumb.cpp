/*
 * Holds the current sink in one atomic pointer.
 */
#include "ZBreadcrumb.h"

#include <atomic>

namespace {
std::atomic<ZBreadcrumbSink> gSink{nullptr};
}

void ZSetBreadcrumbSink(ZBreadcrumbSink sink) {
    gSink.store(sink, std::memory_order_release);
}

void ZEmitBreadcrumb(const char* category, const char* text, const char* detail) {
    // Loaded once, so the pointer tested is the one called, even during a replacement.
    ZBreadcrumbSink sink = gSink.load(std::memory_order_acquire);
    if (sink) sink(category, text, detail);
}
