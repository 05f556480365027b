// ZMutex: a recursive lock that records its owner thread and depth.
// ZMutexLock: holds a ZMutex for its scope. ZCondVar: a condition variable
// bound to one ZMutex, timed on the monotonic clock; a wait releases every
// recursion level of the mutex and restores them after waking.
//
// Init before use, Destroy when no thread can touch the lock any more.
#pragma once

#include <cstdint>

struct ZMutex {
    alignas(16) unsigned char platform[64];
    uint32_t owner; // thread id of the holder, 0 when free
    int32_t depth;  // recursion depth

    void Init();
    void Destroy();
    // Enters (recursively); returns the caller's thread id.
    uint32_t Lock();
    void Unlock();
};

class ZMutexLock {
public:
    explicit ZMutexLock(ZMutex* mutex) : m_mutex(mutex) { m_mutex->Lock(); }
    ~ZMutexLock() { m_mutex->Unlock(); }
    ZMutexLock(const ZMutexLock&) = delete;
    ZMutexLock& operator=(const ZMutexLock&) = delete;

private:
    ZMutex* m_mutex;
};

struct ZCondVar {
    alignas(16) unsigned char platform[64];
    ZMutex* mutex;

    void Init(ZMutex* bound);
    void Destroy();
    // The caller holds the bound mutex (at any depth). timeoutMs -1 waits
    // without limit. True when woken (spurious wake-ups included), false on
    // timeout.
    bool Wait(int32_t timeoutMs);
    void NotifyOne();
    void NotifyAll();
};
