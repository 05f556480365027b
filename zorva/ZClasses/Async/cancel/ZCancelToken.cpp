/*
 * Sets a flag once and runs the registered callbacks, while other threads may still take their
 * records back. Cancel moves the list to pending under the mutex, then pops one node at a time and
 * drops the lock for each call, so a callback may use the token itself. The running fields tell
 * RemoveCallback and Release whom to wait for, and changed wakes them.
 */
#include "ZCancelToken.h"

#include "ZAlloc.h"

#include <new>

namespace {

void Unlink(ZCancelCallback** head, ZCancelCallback* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        *head = node->next;
    if (node->next) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}

bool IsHeadOf(ZCancelCallback* head, const ZCancelCallback* node) {
    return head == node;
}

// Waits while `node` (any node when null) runs on a thread other than `self`.
void WaitWhileRunning(ZCancelToken* token, const ZCancelCallback* node, uint32_t self) {
    // The condition is tested again after each wake-up or timeout. A thread that is itself inside
    // Cancel does not wait, as it would block on itself.
    while (token->running && (!node || token->running == node) && token->runningThread != self)
        token->changed.Wait(ZCancelToken::kHandOverWaitMs);
}

} // namespace

ZCancelToken** ZCancelToken::Create(ZCancelToken** out) {
    if (!out) return out;
    void* memory = ZMalloc(sizeof(ZCancelToken));
    *out = nullptr;
    if (!memory) return out;
    auto* token = new (memory) ZCancelToken{};
    token->refCount.store(1);
    token->mutex.Init();
    token->changed.Init(&token->mutex);
    *out = token;
    return out;
}

void ZCancelToken::AddRef(ZCancelToken* token) {
    if (token) token->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ZCancelToken::Release(ZCancelToken* token) {
    // Acquire-release ordering lets the last owner see the other owners' writes before it destroys
    // the token.
    if (!token || token->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    {
        uint32_t self = token->mutex.Lock();
        WaitWhileRunning(token, nullptr, self);
        token->mutex.Unlock();
    }
    token->changed.Destroy();
    token->mutex.Destroy();
    token->~ZCancelToken();
    ZFree(token);
}

bool ZCancelToken::IsCancelled(const ZCancelToken* token) {
    for (const ZCancelToken* t = token; t; t = t->parent)
        if (t->cancelled.load(std::memory_order_acquire)) return true;
    return false;
}

void ZCancelToken::Cancel(ZCancelToken* token) {
    if (!token) return;
    uint32_t self = token->mutex.Lock();
    // A second Cancel returns at once, even while the first is still running callbacks.
    if (token->cancelled.exchange(1)) {
        token->mutex.Unlock();
        return;
    }
    token->pending = token->callbacks;
    token->callbacks = nullptr;
    token->runningThread = self;
    while (ZCancelCallback* node = token->pending) {
        token->pending = node->next;
        // The new head must have no prev, because RemoveCallback recognises a head by that.
        if (node->next) node->next->prev = nullptr;
        node->next = node->prev = nullptr;
        token->running = node;
        // Copied under the lock; the node is not touched after the call, since its callback may
        // let the record go.
        void (*callback)(void*) = node->callback;
        void* user = node->user;
        token->mutex.Unlock();
        if (callback) callback(user);
        token->mutex.Lock();
        token->running = nullptr;
        token->changed.NotifyAll();
    }
    token->runningThread = 0;
    token->changed.NotifyAll();
    token->mutex.Unlock();
}

bool ZCancelToken::AddCallback(ZCancelToken* token, ZCancelCallback* node) {
    if (!token || !node) return false;
    token->mutex.Lock();
    // Cancel sets the flag under this same mutex, so a node is either linked in time for Cancel to
    // take it or sees the flag here.
    if (!token->cancelled.load(std::memory_order_relaxed)) {
        node->prev = nullptr;
        node->next = token->callbacks;
        if (token->callbacks) token->callbacks->prev = node;
        token->callbacks = node;
        token->mutex.Unlock();
        return true;
    }
    token->mutex.Unlock();
    if (node->callback) node->callback(node->user);
    return false;
}

void ZCancelToken::RemoveCallback(ZCancelToken* token, ZCancelCallback* node) {
    if (!token || !node) return;
    uint32_t self = token->mutex.Lock();
    // A node with a prev is unlinked without touching a head, so its list does not matter. A node
    // in neither list is left alone.
    if (node->prev || IsHeadOf(token->callbacks, node))
        Unlink(&token->callbacks, node);
    else if (IsHeadOf(token->pending, node))
        Unlink(&token->pending, node);
    WaitWhileRunning(token, node, self);
    token->mutex.Unlock();
}

bool ZCancelToken::IsCancelledHook(void* token) {
    return token && IsCancelled(static_cast<ZCancelToken*>(token));
}

void ZCancelToken::ReleaseHook(void* token) {
    if (token) Release(static_cast<ZCancelToken*>(token));
}
