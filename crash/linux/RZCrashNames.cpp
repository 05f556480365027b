/*
 * Turns a signal number and its code into a fixed name for the report. The lookup picks the
 * signal's entry in kFamilies, then searches that entry's own reason table. The names are string
 * literals, so the caller may keep the pointer and must not free it.
 */
#include "RZCrash.h"

#include <csignal>

namespace {

struct Reason {
    int32_t code;
    const char* name;
};

// Each signal needs its own table because code numbers repeat between signals: SEGV_MAPERR and
// BUS_ADRALN are both 1.
const Reason kSegv[] = {
    {SEGV_MAPERR, "SIGSEGV/SEGV_MAPERR"}, {SEGV_ACCERR, "SIGSEGV/SEGV_ACCERR"},
    {SEGV_BNDERR, "SIGSEGV/SEGV_BNDERR"}, {SEGV_PKUERR, "SIGSEGV/SEGV_PKUERR"},
    {SI_KERNEL, "SIGSEGV/SI_KERNEL"},
};
const Reason kBus[] = {
    {BUS_ADRALN, "SIGBUS/BUS_ADRALN"},       {BUS_ADRERR, "SIGBUS/BUS_ADRERR"},
    {BUS_OBJERR, "SIGBUS/BUS_OBJERR"},       {BUS_MCEERR_AR, "SIGBUS/BUS_MCEERR_AR"},
    {BUS_MCEERR_AO, "SIGBUS/BUS_MCEERR_AO"},
};
const Reason kFpe[] = {
    {FPE_INTDIV, "SIGFPE/FPE_INTDIV"}, {FPE_INTOVF, "SIGFPE/FPE_INTOVF"},
    {FPE_FLTDIV, "SIGFPE/FPE_FLTDIV"}, {FPE_FLTOVF, "SIGFPE/FPE_FLTOVF"},
    {FPE_FLTUND, "SIGFPE/FPE_FLTUND"}, {FPE_FLTRES, "SIGFPE/FPE_FLTRES"},
    {FPE_FLTINV, "SIGFPE/FPE_FLTINV"}, {FPE_FLTSUB, "SIGFPE/FPE_FLTSUB"},
};
const Reason kIll[] = {
    {ILL_ILLOPC, "SIGILL/ILL_ILLOPC"}, {ILL_ILLOPN, "SIGILL/ILL_ILLOPN"},
    {ILL_ILLADR, "SIGILL/ILL_ILLADR"}, {ILL_ILLTRP, "SIGILL/ILL_ILLTRP"},
    {ILL_PRVOPC, "SIGILL/ILL_PRVOPC"}, {ILL_PRVREG, "SIGILL/ILL_PRVREG"},
    {ILL_COPROC, "SIGILL/ILL_COPROC"}, {ILL_BADSTK, "SIGILL/ILL_BADSTK"},
};
// A breakpoint instruction (int3) reports SI_KERNEL.
const Reason kTrap[] = {
    {TRAP_BRKPT, "SIGTRAP/TRAP_BRKPT"},   {TRAP_TRACE, "SIGTRAP/TRAP_TRACE"},
    {TRAP_BRANCH, "SIGTRAP/TRAP_BRANCH"}, {TRAP_HWBKPT, "SIGTRAP/TRAP_HWBKPT"},
    {SI_KERNEL, "SIGTRAP/SI_KERNEL"},
};

struct Family {
    int32_t signal;
    const char* name;
    const Reason* reasons;
    int32_t count;
};

// Counts come from the table sizes, so a new reason needs no other change. SIGABRT has no table,
// and its count of 0 keeps the null pointer from being read.
const Family kFamilies[] = {
    {SIGSEGV, "SIGSEGV", kSegv, int32_t(sizeof kSegv / sizeof *kSegv)},
    {SIGBUS, "SIGBUS", kBus, int32_t(sizeof kBus / sizeof *kBus)},
    {SIGFPE, "SIGFPE", kFpe, int32_t(sizeof kFpe / sizeof *kFpe)},
    {SIGILL, "SIGILL", kIll, int32_t(sizeof kIll / sizeof *kIll)},
    {SIGABRT, "SIGABRT", nullptr, 0},
    {SIGTRAP, "SIGTRAP", kTrap, int32_t(sizeof kTrap / sizeof *kTrap)},
};

} // namespace

const char* RZCrash::ExceptionName(int32_t signal, int32_t code) {
    for (const Family& f : kFamilies) {
        if (f.signal != signal) continue;
        for (int32_t i = 0; i < f.count; ++i)
            if (f.reasons[i].code == code) return f.reasons[i].name;
        // A code outside the table still names the signal: a SIGSEGV sent with raise() carries
        // SI_TKILL and gives plain "SIGSEGV".
        return f.name;
    }
    return "UNKNOWN_SIGNAL";
}
