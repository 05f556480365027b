/*
 * Turns a moment, a fault, the breadcrumbs and the stack frames into the report's text, appended
 * to a writer over a fixed buffer. WriteReport calls RZCrashComposeHeader first and sends its text
 * out before it collects frames and calls RZCrashComposeStack on the same writer. Module names
 * pass through one buffer in gRZCrash, so only one report can be composed at a time. The log
 * file's name is built with the same writer type and date code, but in a buffer of its own.
 */
#include "RZCrashLayout.h"

#include "ZTime.h"

namespace {

void LocalTime(const RZCrashMoment& m, ZCivilTime* out) {
    int64_t local = m.unixSeconds + m.utcOffsetSeconds;
    // A negative sum would become a huge unsigned number, so it is held at 0: 0 seconds with an
    // offset of -3600 gives the start of 1970. With +7200, 1000 seconds become 8200, which is
    // 02:16:40.
    ZTime::CivilFromUnix(uint64_t(local > 0 ? local : 0), out);
}

// Date and time with the given separators ("2027-03-03 09:05:07" or
// "20270303-090507").
void Civil(RZCrashWriter& w, const ZCivilTime& t, const char* dateSep, char between,
           const char* timeSep) {
    w.Decimal(t.year);
    w.Text(dateSep);
    w.TwoDigits(t.month);
    w.Text(dateSep);
    w.TwoDigits(t.day);
    w.Char(between);
    w.TwoDigits(t.hour);
    w.Text(timeSep);
    w.TwoDigits(t.minute);
    w.Text(timeSep);
    w.TwoDigits(t.second);
}

void Line(RZCrashWriter& w, const char* text) {
    w.Text(text);
    w.Char('\n');
}

void Register(RZCrashWriter& w, const char* label, uint64_t value) {
    w.Text(label);
    w.Hex(value, 16);
}

// The labels carry the spacing and the line breaks between rows, so only the last row needs its
// own line feed.
void Registers(RZCrashWriter& w, const RZCrashContext& c) {
    Line(w, "Registers  :");
    Register(w, "  RIP=", c.rip);
    Register(w, " RSP=", c.rsp);
    Register(w, " RBP=", c.rbp);
    Register(w, "\n  RAX=", c.rax);
    Register(w, " RBX=", c.rbx);
    Register(w, " RCX=", c.rcx);
    Register(w, " RDX=", c.rdx);
    Register(w, "\n  RSI=", c.rsi);
    Register(w, " RDI=", c.rdi);
    Register(w, " R8 =", c.r8);
    Register(w, " R9 =", c.r9);
    w.Char('\n');
}

const char* AccessText(RZCrashException::Access kind) {
    switch (kind) {
    case RZCrashException::kRead:
        return "READ from ";
    case RZCrashException::kWrite:
        return "WRITE to ";
    // Takes kExecute and every value not named above, so the result is never null.
    default:
        return "EXECUTE at ";
    }
}

void ExceptionLines(RZCrashWriter& w, const RZCrashException& ex) {
    w.Text("Exception  : ");
    // The cast keeps a negative number within 32 bits instead of widening it to 64.
    w.Hex(uint32_t(ex.signal), 8);
    w.Text(" (");
    w.Text(RZCrash::ExceptionName(ex.signal, ex.code));
    Line(w, ")");
    w.Text("Fault Addr : ");
    w.Hex(ex.address, 16);
    w.Char('\n');
    if (ex.hasAccess) {
        w.Text("Access Viol: ");
        w.Text(AccessText(ex.accessKind));
        w.Hex(ex.accessAddress, 16);
        w.Char('\n');
    }
    if (ex.hasContext) Registers(w, ex.context);
}

// Gives a line such as "  [#7 +1520ms tid=41] [init] text: detail"; without a detail the colon is
// left out too.
void Breadcrumb(RZCrashWriter& w, const RZCrashBreadcrumbCopy& b) {
    w.Text("  [#");
    w.Decimal(b.sequence);
    w.Text(" +");
    w.Decimal(b.elapsedMs);
    w.Text("ms tid=");
    w.Decimal(b.thread);
    w.Text("] [");
    w.Text(b.category);
    w.Text("] ");
    w.Text(b.text);
    if (b.detail[0]) {
        w.Text(": ");
        w.Text(b.detail);
    }
    w.Char('\n');
}

// Oldest first; entries being written (or overtaken) are skipped.
void Breadcrumbs(RZCrashWriter& w) {
    Line(w, "Breadcrumbs (recent actions before crash):");
    // Read once, so entries recorded while the report is being composed do not extend the loop.
    int32_t count = gRZCrash.breadcrumbCount.load(std::memory_order_acquire);
    if (count <= 0) {
        Line(w, "  <none>");
        return;
    }
    // With 40 recorded and a ring of 32, first is 8 and the loop asks for numbers 9 to 40, since
    // numbers start at 1. Lower numbers have had their slots reused.
    int32_t first = count > kRZCrashRingSize ? count - kRZCrashRingSize : 0;
    RZCrashBreadcrumbCopy copy;
    for (int32_t k = first; k < count; ++k)
        if (RZCrashReadBreadcrumb(k + 1, &copy)) Breadcrumb(w, copy);
}

// The name has to be written out before the next call, which overwrites the shared buffer. An
// address outside every module shows as "<unknown>" with offset 0.
void ModuleAndOffset(RZCrashWriter& w, uint64_t address) {
    uint64_t offset = 0;
    RZCrash::ModuleOf(address, gRZCrash.moduleName, sizeof gRZCrash.moduleName, &offset);
    w.Text(gRZCrash.moduleName);
    w.Char('+');
    w.Hex(offset, 1);
}

} // namespace

// Leaves module look-ups to RZCrashComposeStack, so this part can reach the outputs before they
// are tried. A null reason or exception just omits its lines.
void RZCrashComposeHeader(RZCrashWriter& w, const RZCrashException* exception, const char* reason,
                          const RZCrashMoment& moment) {
    ZCivilTime t;
    LocalTime(moment, &t);
    w.Rule();
    Line(w, "Brenlow Crash Diagnostic Report (RZCrash)");
    w.Rule();
    w.Text("App        : ");
    Line(w, gRZCrash.appName);
    w.Text("Timestamp  : ");
    Civil(w, t, "-", ' ', ":");
    w.Char('\n');
    w.Text("Process ID : ");
    w.Decimal(moment.pid);
    w.Text(" (Thread ID: ");
    w.Decimal(moment.tid);
    Line(w, ")");
    if (reason) {
        w.Text("Reason     : ");
        Line(w, reason);
    }
    if (exception) ExceptionLines(w, *exception);
    w.Char('\n');
    Breadcrumbs(w);
    w.Char('\n');
}

void RZCrashComposeStack(RZCrashWriter& w, const RZCrashException* exception, void* const* frames,
                         int32_t count) {
    // Uses the fault's own address rather than frame 0, because CollectFrames may have fallen back
    // to the stack of the reporting thread.
    if (exception) {
        w.Text("Fault Mod  : ");
        ModuleAndOffset(w, exception->address);
        w.Char('\n');
    }
    Line(w, "Stack Trace (Module + RVA):");
    for (int32_t i = 0; i < count; ++i) {
        uint64_t address = uint64_t(frames[i]);
        w.Text("  #");
        w.TwoDigits(i);
        w.Char(' ');
        w.Hex(address, 16);
        w.Text(" (");
        ModuleAndOffset(w, address);
        Line(w, ")");
    }
}

bool RZCrashComposeLogName(char* buffer, int32_t size, const char* folder,
                           const RZCrashMoment& moment) {
    if (!buffer || size < 1 || !folder || !*folder) return false;
    ZCivilTime t;
    LocalTime(moment, &t);
    // The limit leaves out the buffer's last byte, which is kept for the terminator.
    RZCrashWriter w{buffer, size - 1, 0, false};
    w.Text(folder);
    w.Text("/crash-");
    // Empty separators give the compact form: folder /d/crashes and process 4242 yield
    // /d/crashes/crash-20270303-090507-4242.log.
    Civil(w, t, "", '-', "");
    w.Char('-');
    w.Decimal(moment.pid);
    w.Text(".log");
    // A shortened name could point to another file, so it is emptied and false returned;
    // OpenOutputs then creates no per-crash copy.
    if (w.dropped) buffer[0] = 0;
    return !w.dropped;
}
