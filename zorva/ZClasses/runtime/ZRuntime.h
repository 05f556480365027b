// Process-wide start and exit of the framework. The start runs before any
// static initialiser of ours (a priority constructor) or at the first
// allocation, whichever comes first, on exactly one thread; other threads
// that arrive meanwhile wait for it.
//
// The exit step leaves the allocators, locks and thread registry alive:
// threads that outlive main may still be using them, and the operating
// system takes the memory back.
#pragma once

#include <atomic>
#include <cstdint>

class ZRuntime {
public:
    enum State : uint32_t { kNotStarted = 0, kStarting = 1, kStarted = 2 };

    // Idempotent, thread-safe; returns once started (at once on the thread
    // that is itself starting).
    static void Init();
    // Init, then records the calling thread as the main thread; false when a
    // main thread was already recorded.
    static bool InitMainThread();
    // Registered with atexit by the first start, so it runs after every exit
    // handler registered later (static destructors among them).
    static void Shutdown();

    static bool IsStarted() { return m_state.load(std::memory_order_acquire) == kStarted; }
    // Whether Shutdown has run; allocation keeps working afterwards.
    static bool HasShutDown() { return m_shutDown.load(std::memory_order_acquire); }

private:
    static std::atomic<uint32_t> m_state;
    static std::atomic<bool> m_shutDown;
};
