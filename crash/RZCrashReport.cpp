// Writes the report in three pieces, each sent to every output and flushed
// before the next is composed, so a second fault while walking the stack
// still leaves the first lines on disk.
#include "RZCrashLayout.h"
#include "RZCrashOs.h"
#include "ZSysMisc.h"

namespace {

// Room kept for a line feed and the closing rule, so even a full report
// visibly ends.
constexpr int32_t kClosingBytes = 82;

struct Outputs {
    int32_t fd[3];
    int32_t sent; // bytes of the report already written
};

void Emit(Outputs& o, const RZCrashWriter& w) {
    for (int32_t fd : o.fd) {
        RZCrashOsWrite(fd, w.buffer + o.sent, w.length - o.sent);
        RZCrashOsFlush(fd);
    }
    o.sent = w.length;
}

void OpenOutputs(Outputs& o, const RZCrashException* exception, bool diagnostic,
                 const RZCrashMoment& moment) {
    o = Outputs{{-1, -1, -1}, 0};
    if (diagnostic) {
        o.fd[0] = RZCrashOsCreate(gRZCrash.diagnosticPath);
        return;
    }
    o.fd[0] = RZCrashOsCreate(gRZCrash.latestPath);
    if (gRZCrash.crashFolder[0]) {
        RZCrashOsMakeDir(gRZCrash.crashFolder);
        if (RZCrashComposeLogName(gRZCrash.logName, sizeof gRZCrash.logName, gRZCrash.crashFolder,
                                  moment))
            o.fd[1] = RZCrashOsCreate(gRZCrash.logName);
    }
    if (exception) o.fd[2] = RZCrashOsStandardError();
}

// Walked from the fault's context; a walk of fewer than 4 frames gives way
// to this thread's own stack.
int32_t CollectFrames(const RZCrashException* exception, void* const** frames) {
    int32_t walked = 0;
    if (exception && exception->hasContext)
        walked = RZCrash::WalkStack(&exception->context, gRZCrash.walked, kRZCrashMaxFrames);
    int32_t captured = ZSysStackBackTrace(gRZCrash.captured, kRZCrashMaxFrames);
    if (walked < 4 && captured > 0) {
        *frames = gRZCrash.captured;
        return captured;
    }
    *frames = gRZCrash.walked;
    return walked;
}

} // namespace

void RZCrash::WriteReport(const RZCrashException* exception, const char* reason, bool diagnostic) {
    RZCrashMoment moment;
    (gRZCrash.momentSource ? gRZCrash.momentSource : RZCrashOsNow)(&moment);
    Outputs out;
    OpenOutputs(out, exception, diagnostic, moment);

    RZCrashWriter w{gRZCrash.report, kRZCrashReportBytes - 1 - kClosingBytes, 0, false};
    RZCrashComposeHeader(w, exception, reason, moment);
    Emit(out, w);

    void* const* frames = nullptr;
    int32_t count = CollectFrames(exception, &frames);
    RZCrashComposeStack(w, exception, frames, count);
    Emit(out, w);

    w.limit = kRZCrashReportBytes - 1;
    if (w.length > 0 && w.buffer[w.length - 1] != '\n') w.Char('\n');
    w.Rule();
    Emit(out, w);
    gRZCrash.reportLength = w.length;
    for (int32_t fd : out.fd)
        RZCrashOsClose(fd);
}
