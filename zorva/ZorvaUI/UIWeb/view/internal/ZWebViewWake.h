// The record a posted wake-up holds: it outlives the view, so a wake-up
// that arrives after the view is gone finds a null view and does nothing.
#pragma once

#include <atomic>

#include "ZMutex.h"

class ZWebView;

struct ZWebViewWake {
    std::atomic<int32_t> refs; // the view's and one per posted wake-up
    ZMutex lock;
    ZWebView* view;

    static ZWebViewWake* Create(ZWebView* view);
    void AddRef() { refs.fetch_add(1); }
    // Frees the record with the last reference.
    void Release();
    // Clears the view under the lock, so no drain runs afterwards.
    void ClearView();
};
