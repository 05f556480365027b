/*
 * Wraps pthread creation, join, detach and fork handlers, keeping the pthread_t as a 64-bit value
 * in the handle. ZSysThreadCreate hands the body and its argument to Trampoline in a heap record,
 * which the new thread owns once it has started.
 */
#include "ZSysThread.h"

#include <climits>
#include <pthread.h>

static_assert(sizeof(pthread_t) <= sizeof(uint64_t));

namespace {

struct Start {
    void (*body)(void*);
    void* arg;
};

void* Trampoline(void* p) {
    // Copied and freed before the body runs, so a body that ends the thread itself does not leak
    // the record.
    Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    start.body(start.arg);
    return nullptr;
}

} // namespace

bool ZSysThreadCreate(ZSysThreadHandle* out, uint32_t stackSize, void (*body)(void*), void* arg) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    if (stackSize > 0)
        pthread_attr_setstacksize(&attr,
                                  stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize);
    auto* start = new Start{body, arg};
    pthread_t t;
    int rc = pthread_create(&t, &attr, Trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread started, so the record still belongs to this call.
        delete start;
        return false;
    }
    out->value = uint64_t(t);
    return true;
}

bool ZSysThreadJoin(ZSysThreadHandle handle) {
    return pthread_join(pthread_t(handle.value), nullptr) == 0;
}

void ZSysThreadDetach(ZSysThreadHandle handle) {
    pthread_detach(pthread_t(handle.value));
}

bool ZSysAtFork(void (*prepare)(), void (*parent)(), void (*child)()) {
    return pthread_atfork(prepare, parent, child) == 0;
}
