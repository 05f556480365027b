/*
 * Turns a message into one line and sends it to the queue or straight to the console and file.
 * Write formats on the calling thread and makes sure the locks exist, then WriteLine picks the
 * route. Lines up to warning level are queued in asynchronous mode; the others are written
 * directly under sinkMutex.
 */
#include "ZLog.h"

#include "ZAlloc.h"
#include "ZLogState.h"
#include "ZSysFile.h"
#include "ZSysThread.h"
#include "ZThreadLocals.h"

#include <cerrno>
#include <cstdarg>

namespace ZLog {
namespace {

State gState;

// The fork child gets fresh locks (their owners do not exist there) and no
// writer thread.
void ForkPrepare() {
    // The queue lock comes before the sink lock; code nesting them the other way round could
    // deadlock with a fork.
    gState.queueMutex.Lock();
    gState.sinkMutex.Lock();
}
void ForkParent() {
    gState.sinkMutex.Unlock();
    gState.queueMutex.Unlock();
}
void ForkChild() {
    gState.sinkMutex.Init();
    gState.queueMutex.Init();
    gState.progress.Init(&gState.queueMutex);
    gState.work.Init(&gState.queueMutex);
    // With async off, the child's lines take the direct path instead of waiting for a writer that
    // did not survive the fork.
    gState.async = false;
    gState.writerPresent = false;
}

bool SetUp() {
    gState.sinkMutex.Init();
    gState.queueMutex.Init();
    gState.progress.Init(&gState.queueMutex);
    gState.work.Init(&gState.queueMutex);
    ZSysAtFork(ForkPrepare, ForkParent, ForkChild);
    return true;
}

void WriteLine(int32_t level, const char* line, int32_t length) {
    if (gState.async.load(std::memory_order_acquire)) {
        // A line that Enqueue does not accept falls through to the direct write instead of being
        // lost.
        if (level <= kWarning && Enqueue(level, line, length)) return;
        WaitWriter(); // do not overtake queued lines
    }
    ZMutexLock guard(&gState.sinkMutex);
    ZThreadLocals& tl = ZThreadLocals::Current();
    // Makes Write drop log calls issued from inside the sinks on this thread, which would
    // otherwise ask for sinkMutex again.
    tl.logWriting = 1;
    WriteSinks(level, line, length);
    tl.logWriting = 0;
}

} // namespace

State& GetState() {
    return gState;
}

void Init() {
    // The function-local static runs SetUp once, and threads arriving meanwhile wait for it to
    // finish.
    static bool ready = SetUp();
    (void)ready;
}

void WriteSinks(int32_t level, const char* line, int32_t length) {
    if (gState.console.load(std::memory_order_relaxed)) WriteConsole(level, line, length);
    if (gState.file < 0 || length <= 0) return;
    int64_t n = ZSysWrite(gState.file, line, length);
    if (n > 0) gState.written += n;
    RotateFile();
    // The file is tested again because RotateFile leaves it negative when reopening fails.
    if (level >= kError && gState.file >= 0) ZSysFsync(gState.file);
}

void Write(int32_t level, const char* tag, const char* file, int32_t line, const char* format,
           ...) {
    if (level < kMinLevel || level > kFatal) return;
    ZThreadLocals& tl = ZThreadLocals::Current();
    if (tl.logNesting || tl.logWriting) return;
    tl.logNesting = 1;
    int savedErrno = errno;

    char stackMessage[1024];
    char* message = stackMessage;
    va_list args;
    va_start(args, format);
    int32_t n = ZSnPrintfV(stackMessage, sizeof stackMessage, format, args);
    va_end(args);
    // 1023 characters still fit beside the terminator; from 1024 on the text is formatted again on
    // the heap. If that allocation fails, the line is dropped.
    if (n >= int32_t(sizeof stackMessage)) {
        message = static_cast<char*>(ZMalloc(uint64_t(n) + 1));
        if (message) {
            va_start(args, format);
            n = ZSnPrintfV(message, n + 1, format, args);
            va_end(args);
        }
    }
    if (message && n >= 0) {
        char lineText[kMaxLine];
        int32_t length = FormatLine(lineText, kMaxLine, level, tag, file, line, message);
        Init();
        WriteLine(level, lineText, length);
    }
    if (message != stackMessage) ZFree(message);
    errno = savedErrno;
    tl.logNesting = 0;
}

void SetConsole(bool on) {
    gState.console.store(on, std::memory_order_relaxed);
}

void Shutdown() {
    Init();
    // The writer stops first, so queued lines still reach the file before it closes.
    StopWriter();
    CloseFile();
}

} // namespace ZLog
