#include "RZCrash.h"

#include "ZCrashHooks.h"
#include "ZMutex.h"

#include <atomic>
#include <cstring>

namespace {

struct Recorded {
    ZMutex lock;
    char appName[RZCrash::kMaxAppNameBytes + 1];
    ZString subFolder;
    ZString selfTestWorkspace;
};

std::atomic<bool> gInstalled{false};

Recorded& State() {
    static Recorded* state = [] {
        // Never destroyed: a crash on another thread may read it at exit.
        auto* s = new Recorded{};
        s->lock.Init();
        return s;
    }();
    return *state;
}

// Cuts at most max bytes without splitting a UTF-8 sequence.
size_t CutLength(const char* text, size_t max) {
    size_t n = strnlen(text, max + 1);
    if (n <= max) return n;
    n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

void RZCrash::Install(const char* appName, const char* subFolder) {
    Recorded& s = State();
    ZMutexLock guard(&s.lock);
    const char* name = appName && *appName ? appName : "BrenlowApp";
    size_t n = CutLength(name, kMaxAppNameBytes);
    memcpy(s.appName, name, n);
    s.appName[n] = 0;
    s.subFolder = ZString::FromCString(subFolder && *subFolder ? subFolder : nullptr);
    gInstalled.store(true, std::memory_order_release);
}

bool RZCrash::IsInstalled() {
    return gInstalled.load(std::memory_order_acquire);
}

ZString RZCrash::AppName() {
    Recorded& s = State();
    ZMutexLock guard(&s.lock);
    return ZString::FromCString(s.appName);
}

ZString RZCrash::SubFolder() {
    Recorded& s = State();
    ZMutexLock guard(&s.lock);
    return s.subFolder;
}

void ZGetSelfTestWorkspace(ZString& out) {
    Recorded& s = State();
    ZMutexLock guard(&s.lock);
    out = s.selfTestWorkspace;
}

void ZSetSelfTestWorkspace(const char* path) {
    Recorded& s = State();
    ZMutexLock guard(&s.lock);
    s.selfTestWorkspace = ZString::FromCString(path);
}

namespace {

// The base layer reaches the reporter through hooks; they are in place
// whenever this library is linked into the program.
bool IsInstalledHook() {
    return RZCrash::IsInstalled();
}

[[maybe_unused]] const bool gHooksRegistered = [] {
    ZCrashHooks hooks;
    hooks.isInstalled = IsInstalledHook;
    hooks.install = RZCrash::Install;
    hooks.selfTestWorkspace = ZGetSelfTestWorkspace;
    ZSetCrashHooks(hooks);
    return true;
}();

} // namespace
