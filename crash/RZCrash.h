// RZCrash: the process-wide crash reporter.
//
// Install once at the start of main. From then on a fatal signal on any
// thread (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP) has one report
// written per process: "crash_latest.log" beside the folder "crashes", a
// copy named crash-YYYYMMDD-HHMMSS-pid.log inside it, and for processor
// faults a copy on standard error. The process then ends through the signal's previous (or
// default) action. No core file or memory dump is ever written: it would
// hold passwords.
//
// The report lists the 32 most recent breadcrumbs and the faulting stack as
// module + offset lines, which `addr2line -f -C -e <module> <offset>`
// resolves offline.
//
// Everything the report needs is prepared at installation; writing it
// allocates nothing and makes async-signal-safe calls only.
#pragma once

#include <cstddef>
#include <cstdint>

// The registers a report shows and the stack walk starts from.
struct RZCrashContext {
    uint64_t rip, rsp, rbp;
    uint64_t rax, rbx, rcx, rdx;
    uint64_t rsi, rdi, r8, r9;
};

// A fault the processor raised, as the signal handler saw it.
struct RZCrashException {
    enum Access : int32_t { kRead = 0, kWrite = 1, kExecute = 8 };

    int32_t signal;   // shown as the exception code
    int32_t code;     // the kernel's reason (si_code)
    uint64_t address; // instruction address
    bool hasAccess;   // a bad memory access: accessKind and accessAddress hold
    Access accessKind;
    uint64_t accessAddress;
    bool hasContext;
    RZCrashContext context;
};

namespace RZCrash {

// Installs the reporter; never fails. appName (UTF-8, at most 63 bytes, cut
// on a character boundary) defaults to "BrenlowApp" when null or empty. With
// a sub-folder the reports go to DataDir/subFolder (created), otherwise to
// the executable's folder, or "." when that is unknown. A repeated call
// takes the new names and starts a fresh breadcrumb ring; handlers are
// registered once and never chain to themselves.
void Install(const char* appName, const char* subFolder);
// True once Install has finished.
bool IsInstalled();

// Records a breadcrumb in the ring of 32 (the sink Install sets). A null or
// empty text records nothing; a null or empty category reads "app". A text
// or detail containing a secret-looking name (password, token, "key"...) is
// stored as "{...<sensitive-fields-redacted>...}". Fields are cut to their
// width and line breaks become blanks. Safe from any thread at any time.
void AddBreadcrumb(const char* category, const char* text, const char* detail);

// Writes a report. Crash mode (diagnostic false): "crash_latest.log", the
// per-crash copy, and standard error when an exception is given. Diagnostic
// mode: "diagnostic_latest.log" only. exception and reason may be null.
// Not reentrant: it works in static buffers (the crash path runs it once).
void WriteReport(const RZCrashException* exception, const char* reason, bool diagnostic);

// Frame-pointer walk from a context: at most max return addresses, the
// first being the instruction address; stops at the first record that is
// unreadable, misaligned, below 0x10000 or not above the previous one.
int32_t WalkStack(const RZCrashContext* context, void** frames, int32_t max);
// Module holding the address: its base name (cut to nameSize - 1 bytes) and
// the offset addr2line takes. "<unknown>" with offset 0 outside every module.
void ModuleOf(uint64_t address, char* name, size_t nameSize, uint64_t* offset);
// Whether every byte of the range can be read (never faults).
bool IsReadable(const void* address, size_t length);
// "SIGSEGV/SEGV_MAPERR" for a signal and the kernel's reason; the signal
// name alone for another reason; "UNKNOWN_SIGNAL" for other signals.
const char* ExceptionName(int32_t signal, int32_t code);

} // namespace RZCrash
