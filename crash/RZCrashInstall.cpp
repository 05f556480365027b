/*
 * Puts the shared state gRZCrash in order before a fault can need it: output paths are worked out
 * and stored in fixed buffers, the counters and the breadcrumb ring are reset, and only then are
 * the handlers installed. The installed flag is raised last, so whoever sees it set also sees the
 * finished state.
 */
#include "RZCrashInstall.h"
#include "RZCrashHooks.h"
#include "RZCrashOs.h"
#include "RZCrashText.h"
#include "ZBreadcrumb.h"
#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZSysClock.h"
#include "ZSysMisc.h"

#include <cstring>

// Initialised without run-time code, so an Install that runs before main cannot have its values
// overwritten by a later constructor.
constinit RZCrashState gRZCrash;

namespace {

// A path that does not fit is left empty: a cut path would name another file.
void StorePath(char* field, const ZString& path) {
    // Strictly less, because the terminator is copied as well. OpenOutputs skips the per-crash
    // copy when crashFolder is empty.
    if (path.Length() < kRZCrashPathBytes)
        memcpy(field, path.CStr(), size_t(path.Length()) + 1);
    else
        field[0] = 0;
}

void PreparePaths(const char* subFolder) {
    ZString folder, path, data, exe;
    bool sub = subFolder && *subFolder;
    if (sub)
        ZPath::DataDir(data);
    else
        ZPath::ExeDir(exe);
    RZCrashChooseFolder(folder, subFolder, data, exe);
    // Made before "crashes", which lies inside it.
    if (sub) ZFileSystem::MakeDir(folder.CStr());
    ZPath::Join(path, folder, ZString::FromCString("crashes"));
    ZFileSystem::MakeDir(path.CStr());
    StorePath(gRZCrash.crashFolder, path);
    ZPath::Join(path, folder, ZString::FromCString("crash_latest.log"));
    StorePath(gRZCrash.latestPath, path);
    ZPath::Join(path, folder, ZString::FromCString("diagnostic_latest.log"));
    StorePath(gRZCrash.diagnosticPath, path);
}

void ClearRing() {
    for (RZCrashBreadcrumb& e : gRZCrash.ring) {
        e.sequence.store(0, std::memory_order_relaxed);
        e.thread.store(0, std::memory_order_relaxed);
        e.elapsedMs.store(0, std::memory_order_relaxed);
        e.timeMs.store(0, std::memory_order_relaxed);
        for (auto& word : e.texts)
            word.store(0, std::memory_order_relaxed);
    }
}

} // namespace

// A sub-folder wins even if exeDir is set: "logs" under /d gives /d/logs. PreparePaths fills only
// the folder that this choice will use.
void RZCrashChooseFolder(ZString& out, const char* subFolder, const ZString& dataDir,
                         const ZString& exeDir) {
    if (subFolder && *subFolder)
        ZPath::Join(out, dataDir, ZString::FromCString(subFolder));
    else if (!exeDir.IsEmpty())
        out = exeDir;
    else
        out = ZString::FromCString(".");
}

void RZCrash::Install(const char* appName, const char* subFolder) {
    RZCrash::RegisterHooks();
    if (appName && *appName) RZCrashCopyText(gRZCrash.appName, sizeof gRZCrash.appName, appName);
    PreparePaths(subFolder);
    // Set before the first breadcrumb below, whose elapsed time counts from here.
    gRZCrash.startMs = ZSysMonotonicMs();
    gRZCrash.reportTaken.exchange(0);
    gRZCrash.reportDone.exchange(0);
    gRZCrash.breadcrumbCount.exchange(0);
    ClearRing();
    void* frame[1];
    // The frame is discarded. CollectFrames calls the same function during a crash, so any
    // first-use set-up is done by then.
    ZSysStackBackTrace(frame, 1);
    ZSetBreadcrumbSink(RZCrash::AddBreadcrumb);
    RZCrash::AddBreadcrumb("init", "RZCrash::Install", gRZCrash.appName);
    RZCrashOsInstall();
    gRZCrash.installed.exchange(1);
}

bool RZCrash::IsInstalled() {
    return gRZCrash.installed.load(std::memory_order_acquire) != 0;
}
