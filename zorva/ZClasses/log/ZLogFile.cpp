// The log file sink and its size-based rotation.
#include "ZLog.h"

#include "ZAlloc.h"
#include "ZLogState.h"
#include "ZSysFile.h"

#include <cstring>

namespace ZLog {
namespace {

constexpr uint32_t kLogFileMode = 0600; // log lines may name accounts

int32_t OpenAppend(const char* path, bool create) {
    uint32_t flags = kZSysOpenWrite | kZSysOpenAppend | (create ? kZSysOpenCreate : 0u);
    return ZSysOpenMode(path, flags, kLogFileMode);
}

// "path.n" into a buffer the caller frees.
char* Numbered(const char* path, int32_t n) {
    size_t len = strlen(path);
    // The 16 extra bytes cover the dot, up to 11 characters of a 32-bit number and the terminator.
    char* name = static_cast<char*>(ZMalloc(len + 16));
    if (name) ZSnPrintf(name, int32_t(len + 16), "%s.%d", path, n);
    return name;
}

// Number 0 stands for the live file without a suffix, so 0 to 1 renames path to path.1.
bool RenameNumbered(const char* path, int32_t from, int32_t to) {
    char* a = from == 0 ? nullptr : Numbered(path, from);
    char* b = Numbered(path, to);
    bool ok = b && (from == 0 || a) && ZSysRename(from == 0 ? path : a, b);
    ZFree(a);
    ZFree(b);
    return ok;
}

// Expects sinkMutex to be held. The rotation settings stay, but RotateFile does nothing while path
// is null.
void CloseLocked(State& s) {
    ZSysClose(s.file);
    s.file = -1;
    s.written = 0;
    ZFree(s.path);
    s.path = nullptr;
}

} // namespace

bool OpenFile(const char* path, int64_t rotationSize, int32_t keptFiles) {
    if (!path || !*path || rotationSize < 0 || keptFiles < 1) return false;
    Init();
    // Waits before the sink is replaced, so lines already queued go to the file that was open when
    // they were logged.
    WaitWriter();
    State& s = GetState();
    ZMutexLock guard(&s.sinkMutex);
    // The previous file is closed before the new one is tried, so a failed open leaves no file
    // sink.
    CloseLocked(s);
    size_t len = strlen(path);
    s.path = static_cast<char*>(ZMalloc(len + 1));
    if (!s.path) return false;
    memcpy(s.path, path, len + 1);
    s.file = OpenAppend(path, true);
    if (s.file < 0) {
        CloseLocked(s);
        return false;
    }
    s.written = ZSysSeek(s.file, 0, 2);
    if (s.written < 0) s.written = 0;
    s.rotationSize = rotationSize;
    s.keptFiles = keptFiles;
    return true;
}

void CloseFile() {
    Init();
    WaitWriter();
    State& s = GetState();
    ZMutexLock guard(&s.sinkMutex);
    CloseLocked(s);
}

void RotateFile() {
    State& s = GetState();
    // Checked after a write, so a file can pass the limit by part of a line: with a limit of 1000
    // and 990 bytes written, a 50-byte line brings it to 1040 and then it rotates.
    if (s.rotationSize == 0 || !s.path || s.written < s.rotationSize) return;
    ZSysClose(s.file);
    s.file = -1;
    if (s.keptFiles >= 2) {
        char* oldest = Numbered(s.path, s.keptFiles - 1);
        if (oldest) ZSysUnlink(oldest);
        ZFree(oldest);
        // Runs from the highest number down so that no file overwrites one still to be moved. With
        // keptFiles 5, path.4 is deleted, then 3 becomes 4, 2 becomes 3 and 1 becomes 2, which
        // frees path.1 for the live file.
        for (int32_t n = s.keptFiles - 2; n >= 1; --n)
            RenameNumbered(s.path, n, n + 1);
    }
    // With one kept file the live file simply starts over.
    bool moved = s.keptFiles >= 2 ? RenameNumbered(s.path, 0, 1) : ZSysUnlink(s.path);
    if (moved) {
        s.file = OpenAppend(s.path, true);
        s.written = s.file >= 0 ? 0 : s.rotationSize;
        return;
    }
    // Keep logging to the old file; the next write tries again.
    s.file = OpenAppend(s.path, false);
}

} // namespace ZLog
