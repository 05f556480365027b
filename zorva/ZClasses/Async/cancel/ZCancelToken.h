// ZCancelToken: a reference-counted flag that is set once, with callbacks
// that run when it is set. Callbacks run on the cancelling thread, without
// the token's lock, one at a time, newest first. RemoveCallback hands a
// callback back safely: once it returns, the callback is neither running
// nor going to run, so its record (often on a coroutine's stack) may go.
//
// Tokens have no parent; the field is kept for the cancelled test, which
// walks it.
#pragma once

#include "ZMutex.h"

#include <atomic>
#include <cstdint>

struct ZCancelCallback {
    void (*callback)(void* user);
    void* user;
    ZCancelCallback* next;
    ZCancelCallback* prev;
};

struct ZCancelToken {
    std::atomic<int32_t> refCount;
    std::atomic<int32_t> cancelled;
    ZCancelToken* parent;
    ZCancelCallback* callbacks; // newest first
    ZMutex mutex;               // guards the lists and the running fields
    ZCancelCallback* pending;   // taken by Cancel, not yet run
    ZCancelCallback* running;   // the callback being called right now
    uint32_t runningThread;     // the thread inside Cancel, 0 when none
    ZCondVar changed;           // after each callback and when Cancel ends

    // How long a hand-over waits before it looks again.
    static constexpr int32_t kHandOverWaitMs = 100;

    // A new token with one reference, stored in *out (null without memory);
    // returns out.
    static ZCancelToken** Create(ZCancelToken** out);
    static void AddRef(ZCancelToken* token);
    // The last reference waits until no other thread runs one of its
    // callbacks, then frees the token.
    static void Release(ZCancelToken* token);
    // Any thread; reads without the lock.
    static bool IsCancelled(const ZCancelToken* token);
    // Sets the flag once and runs the callbacks. The caller holds a
    // reference across the call.
    static void Cancel(ZCancelToken* token);
    // Links the node, or, when the token is already cancelled, calls it at
    // once on this thread and returns false (the node stays unlinked).
    static bool AddCallback(ZCancelToken* token, ZCancelCallback* node);
    // Unlinks the node and waits while its callback runs on another thread;
    // from inside that callback it does not wait. Null does nothing.
    static void RemoveCallback(ZCancelToken* token, ZCancelCallback* node);

    // The hooks a coroutine's cancel binding holds (see ZCancelScope).
    static bool IsCancelledHook(void* token);
    static void ReleaseHook(void* token);
};
