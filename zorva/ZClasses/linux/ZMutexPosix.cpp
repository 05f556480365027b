// ZMutex and ZCondVar on pthreads.
#include "ZMutex.h"

#include "ZSysMisc.h"

#include <ctime>
#include <pthread.h>

// The pthread objects live inside the raw platform bytes, so they must fit.
static_assert(sizeof(pthread_mutex_t) <= sizeof(ZMutex::platform));
static_assert(sizeof(pthread_cond_t) <= sizeof(ZCondVar::platform));

namespace {

pthread_mutex_t* Native(ZMutex* m) {
    return reinterpret_cast<pthread_mutex_t*>(m->platform);
}
pthread_cond_t* Native(ZCondVar* c) {
    return reinterpret_cast<pthread_cond_t*>(c->platform);
}

timespec MonotonicDeadline(int32_t timeoutMs) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += timeoutMs / 1000;
    // At 10.7 s, a timeout of 1500 ms gives 11 s and 1,200,000,000 ns, which the carry below turns
    // into 12.2 s. Without it the wait would reject the deadline as invalid.
    ts.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

} // namespace

void ZMutex::Init() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Lets the owning thread lock again; ZCondVar::Wait relies on this to restore its levels.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(Native(this), &attr);
    pthread_mutexattr_destroy(&attr);
    owner = 0;
    depth = 0;
}

void ZMutex::Destroy() {
    pthread_mutex_destroy(Native(this));
}

uint32_t ZMutex::Lock() {
    uint32_t self = ZSysThreadId();
    pthread_mutex_lock(Native(this));
    // Owner and depth are written only once the native mutex is held.
    owner = self;
    ++depth;
    return self;
}

void ZMutex::Unlock() {
    if (depth > 0) --depth;
    // Cleared before the release, because afterwards another thread may already have stored its
    // own id.
    if (depth == 0) owner = 0;
    pthread_mutex_unlock(Native(this));
}

void ZCondVar::Init(ZMutex* bound) {
    mutex = bound;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must match the clock in MonotonicDeadline; the default is the realtime clock.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(Native(this), &attr);
    pthread_condattr_destroy(&attr);
}

void ZCondVar::Destroy() {
    pthread_cond_destroy(Native(this));
}

bool ZCondVar::Wait(int32_t timeoutMs) {
    uint32_t self = ZSysThreadId();
    // The caller must hold the mutex. At depth 3, two levels are unlocked here, the wait releases
    // the third, and two are locked again afterwards.
    int32_t levels = mutex->depth > 1 ? mutex->depth : 1;
    mutex->owner = 0;
    mutex->depth = 0;
    // Keep exactly one level for the wait to release.
    for (int32_t i = 1; i < levels; ++i)
        pthread_mutex_unlock(Native(mutex));
    int rc;
    if (timeoutMs < 0) {
        rc = pthread_cond_wait(Native(this), Native(mutex));
    } else {
        timespec deadline = MonotonicDeadline(timeoutMs);
        rc = pthread_cond_timedwait(Native(this), Native(mutex), &deadline);
    }
    for (int32_t i = 1; i < levels; ++i)
        pthread_mutex_lock(Native(mutex));
    mutex->owner = self;
    mutex->depth = levels;
    // False on timeout. True may also be a spurious wakeup, so callers must recheck their
    // condition.
    return rc == 0;
}

void ZCondVar::NotifyOne() {
    pthread_cond_signal(Native(this));
}
void ZCondVar::NotifyAll() {
    pthread_cond_broadcast(Native(this));
}
