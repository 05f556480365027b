// The asynchronous writer: a ring of lines drained by one thread.
#include "ZLog.h"

#include "ZAlloc.h"
#include "ZLogState.h"
#include "ZThread.h"
#include "ZThreadLocals.h"

#include <cstring>

namespace ZLog {
namespace {

// The slot at the head is written without the queue lock: producers add
// only behind it, and it is released after the write.
int64_t WriterMain(void*) {
    State& s = GetState();
    ZThreadLocals& tl = ZThreadLocals::Current();
    s.queueMutex.Lock();
    for (;;) {
        // The loop tests its condition again after each wake, because another wake or a spurious
        // one may find the ring still empty.
        while (s.count == 0 && !s.stop)
            s.work.Wait(-1);
        // A stop request alone does not end the loop; lines already queued are written first.
        if (s.count == 0) break; // stopped and drained
        RingRecord* r = &s.ring[s.head];
        // Producers can keep queueing during a slow sink write. The slot stays counted until the
        // write is over, so Enqueue cannot reuse it.
        s.queueMutex.Unlock();
        {
            ZMutexLock guard(&s.sinkMutex);
            // Marks this thread as being inside a sink write, which makes WaitWriter return at
            // once there instead of waiting for itself.
            tl.logWriting = 1;
            WriteSinks(r->level, r->text, r->length);
            tl.logWriting = 0;
        }
        s.queueMutex.Lock();
        s.head = (s.head + 1) % s.capacity;
        --s.count;
        ++s.done;
        s.progress.NotifyAll();
    }
    s.queueMutex.Unlock();
    return 0;
}

} // namespace

bool StartWriter(int32_t capacity) {
    if (capacity < 1 || capacity > 65536) return false;
    Init();
    State& s = GetState();
    ZMutexLock guard(&s.queueMutex);
    if (s.writerPresent) return false;
    s.ring = static_cast<RingRecord*>(ZMalloc(uint64_t(capacity) * sizeof(RingRecord)));
    if (!s.ring) return false;
    s.capacity = capacity;
    s.head = s.count = 0;
    s.stop = false;
    // The queue mutex is still held, so the new thread blocks on its first lock until writerId and
    // writerPresent are set.
    if (!ZThread::Start(WriterMain, nullptr, &s.writerId)) {
        ZFree(s.ring);
        s.ring = nullptr;
        return false;
    }
    s.writerPresent = true;
    s.async.store(true, std::memory_order_release);
    return true;
}

bool Enqueue(int32_t level, const char* line, int32_t length) {
    State& s = GetState();
    ZMutexLock guard(&s.queueMutex);
    // A full ring refuses the line rather than blocking or overwriting; the caller learns it from
    // false.
    if (!s.async.load(std::memory_order_relaxed) || !s.writerPresent || s.count == s.capacity)
        return false;
    if (length > kMaxLine - 1) length = kMaxLine - 1;
    // First free slot behind the queued ones: capacity 4, head 3 and count 2 give slot 1.
    RingRecord* r = &s.ring[(s.head + s.count) % s.capacity];
    r->level = level;
    r->length = length;
    memcpy(r->text, line, size_t(length));
    r->text[length] = 0;
    ++s.count;
    ++s.queued;
    s.work.NotifyOne();
    return true;
}

void WaitWriter() {
    ZThreadLocals& tl = ZThreadLocals::Current();
    if (tl.logWriting) return;
    State& s = GetState();
    ZMutexLock guard(&s.queueMutex);
    if (!s.writerPresent || ZThread::CurrentId() == s.writerId) return;
    // Only lines queued up to now are waited for, so steady logging by other threads cannot
    // prolong the wait. queued and done are running totals that StopWriter leaves alone.
    int64_t target = s.queued;
    while (s.writerPresent && s.done < target) {
        s.work.NotifyOne();
        s.progress.Wait(50);
    }
}

void StopWriter() {
    Init();
    State& s = GetState();
    uint32_t writer;
    {
        ZMutexLock guard(&s.queueMutex);
        if (!s.writerPresent || ZThread::CurrentId() == s.writerId) return;
        s.stop = true;
        s.async.store(false, std::memory_order_release);
        s.work.NotifyAll();
        writer = s.writerId;
    }
    // Joined without the queue mutex, since the writer needs it to drain the ring and leave its
    // loop.
    ZThread::Join(writer, -1);
    ZMutexLock guard(&s.queueMutex);
    ZFree(s.ring);
    s.ring = nullptr;
    s.capacity = s.head = s.count = 0;
    s.writerPresent = false;
    s.writerId = 0;
    s.stop = false;
    // Wakes threads in WaitWriter, which then see writerPresent false and return.
    s.progress.NotifyAll();
}

} // namespace ZLog
