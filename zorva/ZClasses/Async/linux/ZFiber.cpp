// Fibers on mmap'd stacks with a guard page, switched by ZFiberSwitchStacks.
#include "ZFiber.h"

#include "ZAlloc.h"
#include "ZSysMisc.h"
#include "ZThreadLocals.h"

#include <sys/mman.h>
#include <unistd.h>

extern "C" {
void ZFiberTrampoline();
__attribute__((visibility("hidden"))) void ZFiberRun(ZFiberContext* context);
}

namespace {

// What the new stack holds below its top, laid out as the switch routine
// saves a running stack.
struct InitialFrame {
    uint32_t mxcsr;
    uint16_t x87Control;
    uint16_t unused;
    uint64_t r12, r13, r14, r15, rbx, rbp;
    void (*returnAddress)();
    uint64_t alignment;
};
static_assert(sizeof(InitialFrame) % 16 == 8, "the frame ends 8 bytes below a 16-byte line");

uint64_t PageSize() {
    static const uint64_t size = uint64_t(sysconf(_SC_PAGESIZE));
    return size;
}

// A new fiber starts with the creating thread's floating-point modes, as a
// new thread would.
void CurrentFloatModes(uint32_t* mxcsr, uint16_t* x87) {
    __asm__ volatile("stmxcsr %0" : "=m"(*mxcsr));
    __asm__ volatile("fnstcw %0" : "=m"(*x87));
}

void*& CurrentSlot() {
    return ZThreadLocals::Current().currentFiberContext;
}

// Stacks of freed fibers kept for this thread's next ones: a short-lived
// coroutine would otherwise map and unmap its stack each time, and the
// unmap is the dear part. Each keeps its guard page; a mapping handed back
// on one thread is only ever taken again by that thread.
struct StackCache {
    void* base[ZFiber::kCachedStacks];
    uint64_t size[ZFiber::kCachedStacks];
    int32_t count;
    bool closed; // the thread is ending: unmap at once
};
constinit thread_local StackCache tStacks{};

// Unmaps the kept stacks when the thread ends.
struct StackCacheReaper {
    ~StackCacheReaper() {
        while (tStacks.count > 0) {
            int32_t i = --tStacks.count;
            munmap(tStacks.base[i], tStacks.size[i]);
        }
        tStacks.closed = true;
    }
};
thread_local StackCacheReaper tStacksReaper;

bool KeepStack(void* base, uint64_t size) {
    StackCache& cache = tStacks;
    if (cache.closed || cache.count == ZFiber::kCachedStacks) return false;
    (void)&tStacksReaper; // registers the reaper on first use
    cache.base[cache.count] = base;
    cache.size[cache.count] = size;
    cache.count++;
    return true;
}

void* TakeKeptStack(uint64_t size) {
    StackCache& cache = tStacks;
    for (int32_t i = cache.count - 1; i >= 0; i--) {
        if (cache.size[i] != size) continue;
        void* base = cache.base[i];
        cache.count--;
        cache.base[i] = cache.base[cache.count];
        cache.size[i] = cache.size[cache.count];
        return base;
    }
    return nullptr;
}

void* NewStackMapping(uint64_t size, uint64_t page) {
    if (void* kept = TakeKeptStack(size)) return kept;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    if (mprotect(map, page, PROT_NONE) != 0) {
        munmap(map, size);
        return nullptr;
    }
    return map;
}

bool MapStack(ZFiberContext* c, uint32_t stackSize) {
    uint64_t page = PageSize();
    uint64_t usable = stackSize < ZFiber::kMinStack ? ZFiber::kMinStack : stackSize;
    usable = (usable + page - 1) / page * page;
    void* map = NewStackMapping(usable + page, page);
    if (!map) return false;
    c->mapBase = map;
    c->mapSize = usable + page;
    c->stackBottom = static_cast<char*>(map) + page;
    c->stackSize = usable;
    return true;
}

void PrepareStack(ZFiberContext* c) {
    char* top = static_cast<char*>(c->mapBase) + c->mapSize;
    auto* frame = reinterpret_cast<InitialFrame*>(top - sizeof(InitialFrame));
    *frame = InitialFrame{};
    CurrentFloatModes(&frame->mxcsr, &frame->x87Control);
    frame->r12 = reinterpret_cast<uint64_t>(c);
    frame->returnAddress = ZFiberTrampoline;
    c->stackPointer = frame;
}

} // namespace

extern "C" void ZFiberRun(ZFiberContext* context) {
    ZFiber::StartRoutine(context);
}

ZFiberContext* ZFiber::FromThread() {
    auto* c = static_cast<ZFiberContext*>(ZCalloc(1, sizeof(ZFiberContext)));
    if (c) c->isThreadFiber = 1;
    return c;
}

ZFiberContext* ZFiber::Create(ZFiberEntry entry, void* user, uint32_t stackSize) {
    auto* c = static_cast<ZFiberContext*>(ZCalloc(1, sizeof(ZFiberContext)));
    if (!c) return nullptr;
    if (!MapStack(c, stackSize)) {
        ZFree(c);
        return nullptr;
    }
    c->entry = entry;
    c->entryUser = user;
    PrepareStack(c);
    ZFiberSan::Created(c);
    return c;
}

ZFiberContext* ZFiber::Renew(ZFiberContext* c, ZFiberEntry entry, void* user) {
    if (!c || c->isThreadFiber || c == CurrentSlot()) return nullptr;
    ZFiberSan::Destroyed(c);
    c->cameFrom = nullptr;
    c->asanFakeStack = nullptr;
    c->tsanFiber = nullptr;
    c->entry = entry;
    c->entryUser = user;
    PrepareStack(c);
    ZFiberSan::Created(c);
    return c;
}

void ZFiber::Exit(ZFiberContext* from, ZFiberContext* to) {
    if (!from || !to || from == to) return;
    ZFiber::SwitchBetween(from, to, true);
}

void ZFiber::StartRoutine(ZFiberContext* context) {
    ZFiberSan::Started(context);
    if (context->entry) context->entry(context->entryUser);
    for (;;) {
        if (context->cameFrom)
            Exit(context, context->cameFrom);
        else
            ZSysSleep(1000);
    }
}

void ZFiber::Free(ZFiberContext* context) {
    if (!context || context == CurrentSlot()) return;
    if (!context->isThreadFiber) {
        ZFiberSan::Destroyed(context);
        if (!KeepStack(context->mapBase, context->mapSize))
            munmap(context->mapBase, context->mapSize);
    }
    ZFree(context);
}

int32_t ZFiber::CachedStackCount() {
    return tStacks.count;
}

ZFiberContext* ZFiber::Current() {
    return static_cast<ZFiberContext*>(CurrentSlot());
}

const void* ZFiber::GuardPage(const ZFiberContext* context) {
    return context ? context->mapBase : nullptr;
}
