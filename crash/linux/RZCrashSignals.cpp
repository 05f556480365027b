// The fatal-signal handlers. One thread writes the report (the first to
// win the report-taken flag); the handler then restores the action it
// replaced (the default when there was none) and raises the signal again,
// so the process ends as it would have without us.
#include "RZCrashOs.h"
#include "RZCrashPlatform.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <ucontext.h>
#include <unistd.h>

namespace {

// SIGTRAP too: a breakpoint instruction or raise(SIGTRAP) (GLib's fatal
// errors) would otherwise end the process without a report.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kSignalCount = sizeof kSignals / sizeof *kSignals;
struct sigaction gPrevious[kSignalCount]; // zero: the default action
std::atomic<uint32_t> gReporterThread{0};

int IndexOf(int sig) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig) return i;
    return -1;
}

const char* SignalReason(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "Fatal signal (SIGSEGV)";
    case SIGBUS:
        return "Fatal signal (SIGBUS)";
    case SIGFPE:
        return "Fatal signal (SIGFPE)";
    case SIGILL:
        return "Fatal signal (SIGILL)";
    case SIGABRT:
        return "Fatal signal (SIGABRT)";
    case SIGTRAP:
        return "Fatal signal (SIGTRAP)";
    default:
        return "Fatal signal";
    }
}

// Raised by the processor, not sent by a process (kernel reasons are > 0).
bool IsProcessorFault(int sig, const siginfo_t* si) {
    return sig != SIGABRT && si && si->si_code > 0;
}

// Page-fault error bits: 0x2 a write, 0x10 an instruction fetch.
RZCrashException::Access AccessKind(uint64_t error) {
    if (error & 0x10) return RZCrashException::kExecute;
    return error & 0x2 ? RZCrashException::kWrite : RZCrashException::kRead;
}

void FillException(int sig, const siginfo_t* si, const ucontext_t* uc, RZCrashException* ex) {
    *ex = RZCrashException{};
    ex->signal = sig;
    ex->code = si->si_code;
    const greg_t* g = uc ? uc->uc_mcontext.gregs : nullptr;
    ex->address = g ? uint64_t(g[REG_RIP]) : uint64_t(si->si_addr);
    bool badAddress =
        si->si_code == SEGV_MAPERR || si->si_code == SEGV_ACCERR || si->si_code == SEGV_PKUERR;
    if (sig == SIGSEGV && badAddress && g) {
        ex->hasAccess = true;
        ex->accessKind = AccessKind(uint64_t(g[REG_ERR]));
        ex->accessAddress = uint64_t(si->si_addr);
    }
    if (!g) return;
    ex->hasContext = true;
    RZCrashContext& c = ex->context;
    c.rip = uint64_t(g[REG_RIP]);
    c.rsp = uint64_t(g[REG_RSP]);
    c.rbp = uint64_t(g[REG_RBP]);
    c.rax = uint64_t(g[REG_RAX]);
    c.rbx = uint64_t(g[REG_RBX]);
    c.rcx = uint64_t(g[REG_RCX]);
    c.rdx = uint64_t(g[REG_RDX]);
    c.rsi = uint64_t(g[REG_RSI]);
    c.rdi = uint64_t(g[REG_RDI]);
    c.r8 = uint64_t(g[REG_R8]);
    c.r9 = uint64_t(g[REG_R9]);
}

void Report(int sig, const siginfo_t* si, const ucontext_t* uc) {
    if (IsProcessorFault(sig, si)) {
        RZCrashException ex;
        FillException(sig, si, uc, &ex);
        RZCrash::WriteReport(&ex, nullptr, false);
    } else {
        RZCrash::WriteReport(nullptr, SignalReason(sig), false);
    }
}

// Another thread is writing the report and ends the process when it is
// done; returning now would end it early (abort) or fault again at once.
// A report that takes over ten seconds is given up on.
void WaitForReport() {
    for (int i = 0; i < 1000 && !gRZCrash.reportDone.load(std::memory_order_acquire); ++i) {
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void OnSignal(int sig, siginfo_t* si, void* context) {
    int savedErrno = errno;
    uint32_t self = uint32_t(gettid());
    int32_t expected = 0;
    if (gRZCrash.reportTaken.compare_exchange_strong(expected, 1)) {
        gReporterThread.store(self, std::memory_order_relaxed);
        Report(sig, si, static_cast<const ucontext_t*>(context));
        gRZCrash.reportDone.store(1, std::memory_order_release);
    } else if (gReporterThread.load(std::memory_order_relaxed) != self) {
        WaitForReport();
    }
    int i = IndexOf(sig);
    if (i >= 0) sigaction(sig, &gPrevious[i], nullptr);
    // Pending until this handler returns and the signal is unblocked.
    raise(sig);
    errno = savedErrno;
}

} // namespace

void RZCrashInstallHandlers() {
    struct sigaction sa {};
    sa.sa_sigaction = OnSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        sigaddset(&sa.sa_mask, sig);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction old {};
        if (sigaction(kSignals[i], &sa, &old) != 0) continue;
        // A repeated install must never chain to itself.
        if (old.sa_sigaction != OnSignal) gPrevious[i] = old;
    }
}
