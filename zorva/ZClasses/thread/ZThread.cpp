#include "ZThread.h"

#include "ZAlloc.h"
#include "ZCrashHooks.h"
#include "ZList.h"
#include "ZMutex.h"
#include "ZSysClock.h"
#include "ZSysMisc.h"
#include "ZSysThread.h"

#include <cstring>

namespace {

constexpr int32_t kRecordKind = 3; // the list frees the record with its node

struct ZThreadRecord {
    ZSysThreadHandle handle;
    bool hasHandle;
    uint32_t id;
    ZThreadEntry entry;
    void* arg;
    uint32_t stackSize;
    uint32_t flags;
    int64_t sequence;
    int64_t endTime; // Unix seconds, 0 while running
    int64_t exitCode;
    bool isMain;
    bool released; // the creator has finished the record: the body may run
    bool running;  // a thread may still touch the record
    bool busy;
    bool reusable;
    ZListNode* node;
};

struct Registry {
    ZList list;
    ZMutex lock;
    ZCondVar changed; // a thread started or ended
    int64_t sequence;
};

Registry gRegistry;

ZThreadRecord* Rec(ZListNode* n) {
    return static_cast<ZThreadRecord*>(n->value);
}

// Before fork the registry lock is taken so the child inherits a
// consistent list; the child gets a fresh lock since its owner is gone.
void ForkPrepare() {
    gRegistry.lock.Lock();
}
void ForkParent() {
    gRegistry.lock.Unlock();
}
// Only the forking thread lives on in the child: every other thread the
// registry knew has ended there, and its handle means nothing.
void ForkChild() {
    gRegistry.lock.Init();
    gRegistry.changed.Init(&gRegistry.lock);
    for (ZListNode* n = gRegistry.list.head; n; n = n->next) {
        ZThreadRecord* r = Rec(n);
        if (r->isMain || !r->running) continue;
        r->running = false;
        r->hasHandle = false;
        if (r->endTime == 0) r->endTime = 1;
        r->busy = r->reusable = true;
    }
}

bool SetUp() {
    gRegistry.lock.Init();
    gRegistry.changed.Init(&gRegistry.lock);
    ZSysAtFork(ForkPrepare, ForkParent, ForkChild);
    return true;
}

// Running before finished, then the later creation.
bool Better(const ZThreadRecord* a, const ZThreadRecord* b) {
    if (!b) return true;
    bool aRunning = a->endTime == 0, bRunning = b->endTime == 0;
    if (aRunning != bRunning) return aRunning;
    return a->sequence >= b->sequence;
}

ZThreadRecord* BestWithHandle(uint32_t id, bool skipBusy) {
    ZThreadRecord* best = nullptr;
    for (ZListNode* n = gRegistry.list.head; n; n = n->next) {
        ZThreadRecord* r = Rec(n);
        if (r->id != id || !r->hasHandle || r->isMain) continue;
        if (skipBusy && (r->busy || r->reusable)) continue;
        if (Better(r, best)) best = r;
    }
    return best;
}

ZThreadRecord* TakeRecord() {
    for (ZListNode* n = gRegistry.list.head; n; n = n->next) {
        ZThreadRecord* r = Rec(n);
        if (r->reusable && !r->isMain) {
            n->integer = 0;
            return r;
        }
    }
    auto* r = static_cast<ZThreadRecord*>(ZCalloc(1, sizeof(ZThreadRecord)));
    if (!r) return nullptr;
    if (!gRegistry.list.Append(r, 0, kRecordKind)) {
        ZFree(r);
        return nullptr;
    }
    r->node = gRegistry.list.tail;
    return r;
}

void Body(void* p) {
    if (void (*hook)() = ZGetCrashHooks().threadStart) hook();
    auto* r = static_cast<ZThreadRecord*>(p);
    {
        ZMutexLock guard(&gRegistry.lock);
        r->id = ZSysThreadId();
        gRegistry.changed.NotifyAll();
        while (!r->released)
            gRegistry.changed.Wait(-1);
    }
    int64_t result = r->entry(r->arg);
    int64_t now = ZSysUnixTime();
    ZMutexLock guard(&gRegistry.lock);
    r->exitCode = result;
    r->endTime = now != 0 ? now : 1;
    r->running = false;
    if (!r->hasHandle) r->busy = r->reusable = true;
    gRegistry.changed.NotifyAll();
}

} // namespace

void ZThread::InitRegistry() {
    EnsureRegistry();
}

void ZThread::EnsureRegistry() {
    static bool ready = SetUp();
    (void)ready;
}

bool ZThread::Start(ZThreadEntry entry, void* arg, uint32_t* outId) {
    return Create(entry, arg, 0, 0, false, outId);
}

bool ZThread::Create(ZThreadEntry entry, void* arg, uint32_t stackSize, uint32_t flags,
                     bool inheritable, uint32_t* outId) {
    if (!entry) return false;
    EnsureRegistry();
    ZMutexLock guard(&gRegistry.lock);
    ZThreadRecord* r = TakeRecord();
    if (!r) return false;
    ZListNode* node = r->node;
    *r = ZThreadRecord{};
    r->node = node;
    r->entry = entry;
    r->arg = arg;
    r->stackSize = stackSize;
    r->flags = flags;
    r->running = true;
    // The new thread blocks on the registry lock we hold until released.
    if (!ZSysThreadCreate(&r->handle, stackSize, Body, r)) {
        r->running = false;
        r->reusable = true;
        return false;
    }
    while (r->id == 0)
        gRegistry.changed.Wait(-1);
    r->sequence = ++gRegistry.sequence;
    r->hasHandle = true;
    node->integer = int32_t(r->id);
    if (outId) *outId = r->id;
    r->released = true;
    gRegistry.changed.NotifyAll();
    return true;
}

bool ZThread::Join(uint32_t id, int32_t timeoutMs, int64_t* outExitCode) {
    EnsureRegistry();
    if (id == 0 || id == ZSysThreadId()) return false;
    ZThreadRecord* r;
    {
        ZMutexLock guard(&gRegistry.lock);
        r = BestWithHandle(id, true);
        if (!r) return false;
        r->busy = true;
        int64_t deadline = int64_t(ZSysMonotonicMs()) + timeoutMs;
        while (r->running) {
            int32_t wait = -1;
            if (timeoutMs >= 0) {
                int64_t left = deadline - int64_t(ZSysMonotonicMs());
                if (left <= 0) {
                    r->busy = false; // stays joinable
                    return false;
                }
                wait = int32_t(left);
            }
            gRegistry.changed.Wait(wait);
        }
        // Read now: once reusable the record may be taken by a new thread.
        if (outExitCode) *outExitCode = r->exitCode;
    }
    // The body has finished; the thread is only returning now.
    ZSysThreadJoin(r->handle);
    ZMutexLock guard(&gRegistry.lock);
    r->hasHandle = false;
    r->reusable = true;
    return true;
}

bool ZThread::ExitCode(uint32_t id, int64_t* outCode) {
    EnsureRegistry();
    ZMutexLock guard(&gRegistry.lock);
    const ZThreadRecord* best = nullptr;
    for (ZListNode* n = gRegistry.list.head; n; n = n->next) {
        const ZThreadRecord* r = Rec(n);
        if (r->id == id && !r->running && !r->isMain && (!best || r->sequence > best->sequence))
            best = r;
    }
    if (!best || !outCode) return false;
    *outCode = best->exitCode;
    return true;
}

void ZThread::Detach(uint32_t id) {
    EnsureRegistry();
    ZMutexLock guard(&gRegistry.lock);
    // A record a join is waiting on is left to that join.
    ZThreadRecord* r = BestWithHandle(id, true);
    if (!r) return;
    ZSysThreadDetach(r->handle);
    r->hasHandle = false;
    if (!r->running) r->busy = r->reusable = true;
}

bool ZThread::RegisterMain() {
    EnsureRegistry();
    ZMutexLock guard(&gRegistry.lock);
    if (!gRegistry.list.IsEmpty()) return false;
    auto* r = static_cast<ZThreadRecord*>(ZCalloc(1, sizeof(ZThreadRecord)));
    if (!r) return false;
    r->id = ZSysThreadId();
    r->isMain = true;
    r->busy = true;
    r->running = true;
    r->sequence = ZSysUnixTime();
    if (!gRegistry.list.Append(r, int32_t(r->id), kRecordKind)) {
        ZFree(r);
        return false;
    }
    r->node = gRegistry.list.tail;
    return true;
}

int32_t ZThread::RegistrySize() {
    EnsureRegistry();
    ZMutexLock guard(&gRegistry.lock);
    return gRegistry.list.count;
}

uint32_t ZThread::CurrentId() {
    return ZSysThreadId();
}
void ZThread::Sleep(uint32_t milliseconds) {
    ZSysSleep(milliseconds);
}

void ZThread::ClearRegistry() {
    EnsureRegistry();
    ZMutexLock guard(&gRegistry.lock);
    ZList kept{};
    for (ZListNode* n = gRegistry.list.head; n;) {
        ZListNode* next = n->next;
        ZThreadRecord* r = Rec(n);
        // The main thread is the one clearing; other running threads will
        // still write their result.
        if (r->running && !r->isMain) {
            n->next = nullptr;
            if (kept.tail)
                kept.tail->next = n;
            else
                kept.head = n;
            kept.tail = n;
            ++kept.count;
        } else {
            ZFree(r);
            ZFree(n);
        }
        n = next;
    }
    gRegistry.list = kept;
}

void ZThread::ShutdownRegistry() {
    ClearRegistry();
}
