// ZFiber: stackful execution contexts on one thread, switched by our own
// x86-64 routine that saves the callee-saved registers, the stack pointer,
// MXCSR and the x87 control word. A created fiber runs on an mmap'd stack
// with an inaccessible guard page below it, so an overflow faults at once
// rather than running into other memory. Every switch tells the address
// and thread sanitizers which stack is entered.
//
// A freed fiber's stack is kept for the same thread's next Create of that
// size (up to kCachedStacks of them, unmapped when the thread ends), so a
// burst of short fibers maps its stacks once.
//
// A thread-fiber context stands for whatever stack the thread is running
// on when it switches away (the thread's own, or another fiber's); it owns
// no stack and is never deleted while current.
#pragma once

#include <cstdint>

#include "ZFiberSanitizers.h"
#include "ZThreadLocals.h"

using ZFiberEntry = void (*)(void* user);

struct ZFiberContext {
    void* stackPointer; // saved while switched out
    uint8_t isThreadFiber;
    ZFiberContext* cameFrom; // the context that last switched to this one
    ZFiberEntry entry;
    void* entryUser;
    // The mapping (guard page included); null for a thread fiber.
    void* mapBase;
    uint64_t mapSize;
    // The usable stack, as the sanitizers are told; a thread fiber learns
    // it when it switches away.
    const void* stackBottom;
    uint64_t stackSize;
    void* asanFakeStack;
    void* tsanFiber;
};

namespace ZFiber {

constexpr uint32_t kMinStack = 0x8000;
constexpr int32_t kCachedStacks = 4;

// A context for the stack the calling thread runs on; null without memory.
ZFiberContext* FromThread();
// A fiber that runs entry(user) on its first switch-in, with a stack of
// max(stackSize, kMinStack) bytes rounded up to whole pages; null when the
// stack cannot be mapped or without memory.
ZFiberContext* Create(ZFiberEntry entry, void* user, uint32_t stackSize);
// A created fiber whose entry has run to its end starts over on the same
// stack with a new entry, as if just created; null for a thread fiber or
// the running one.
ZFiberContext* Renew(ZFiberContext* context, ZFiberEntry entry, void* user);
// Saves the running stack into `from` and continues `to`; returns when
// something switches back to `from`. Nothing for a null or equal pair.
inline void Switch(ZFiberContext* from, ZFiberContext* to);
// The last switch away from a fiber that will never run again.
void Exit(ZFiberContext* from, ZFiberContext* to);
// Runs the entry; should it return, switches back to cameFrom for ever.
void StartRoutine(ZFiberContext* context);
// Keeps the thread's current context; frees any other (its stack goes to
// this thread's cache when there is room, else is unmapped).
void Free(ZFiberContext* context);
// The stacks this thread keeps for reuse.
int32_t CachedStackCount();
// The context running on this thread, null before the first switch.
ZFiberContext* Current();
// The inaccessible page right below the stack (null for a thread fiber).
const void* GuardPage(const ZFiberContext* context);

} // namespace ZFiber

// The switch routine (platform assembly).
extern "C" void ZFiberSwitchStacks(void** saveStackPointer, void* loadStackPointer);

namespace ZFiber {

// Inline, with the switch routine called straight from the caller: this is
// the hot path of every coroutine resume and suspend.
inline void SwitchBetween(ZFiberContext* from, ZFiberContext* to, bool final) {
    to->cameFrom = from;
    void*& current = ZThreadLocals::Current().currentFiberContext;
    void* previous = current;
    current = to;
    ZFiberSan::BeforeSwitch(from, to, final);
    ZFiberSwitchStacks(&from->stackPointer, to->stackPointer);
    ZFiberSan::AfterSwitch(from);
    ZThreadLocals::Current().currentFiberContext = previous;
}

inline void Switch(ZFiberContext* from, ZFiberContext* to) {
    if (from && to && from != to) SwitchBetween(from, to, false);
}

} // namespace ZFiber
