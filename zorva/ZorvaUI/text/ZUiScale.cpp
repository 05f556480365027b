/*
 * Holds one clamped scale in a relaxed atomic, which orders no other memory.
 */
#include "ZUiScale.h"

#include <atomic>

namespace {
std::atomic<float> gUiScale{1.0f};
}

float ZSetUiScale(float scale) {
    // Written negated so that NaN also becomes 1.
    if (!(scale >= 1.0f)) scale = 1.0f;
    if (scale > 4.0f) scale = 4.0f;
    gUiScale.store(scale, std::memory_order_relaxed);
    return scale;
}

float ZGetUiScale() {
    return gUiScale.load(std::memory_order_relaxed);
}
