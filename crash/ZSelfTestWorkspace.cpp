/*
 * Keeps one path behind a mutex, created on first use.
 */
#include "ZSelfTestWorkspace.h"

#include "ZMutex.h"
#include "ZString.h"

namespace {

struct Workspace {
    ZMutex lock;
    ZString path;
};

Workspace& State() {
    // The static's initialisation runs once even with several threads, so none sees the lock
    // before Init.
    static Workspace* state = [] {
        // Never destroyed: a thread may still ask during exit.
        auto* w = new Workspace{};
        w->lock.Init();
        return w;
    }();
    return *state;
}

} // namespace

void ZGetSelfTestWorkspace(ZString& out) {
    Workspace& w = State();
    ZMutexLock guard(&w.lock);
    // Copied under the lock, so a concurrent set cannot change it midway.
    out = w.path;
}

ZString ZGetSelfTestWorkspace() {
    ZString out;
    ZGetSelfTestWorkspace(out);
    return out;
}

void ZSetSelfTestWorkspace(const char* path) {
    Workspace& w = State();
    ZMutexLock guard(&w.lock);
    w.path = ZString::FromCString(path);
}
