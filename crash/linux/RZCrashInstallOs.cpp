// Install's platform steps. Kept apart from the handlers: the time-zone
// look-up here must never be reachable from the crash path.
#include "RZCrashOs.h"
#include "RZCrashPlatform.h"

#include <ctime>
#include <sys/resource.h>

namespace {

// Local time = UTC + the offset in force now; the crash path cannot ask for
// time-zone rules.
int64_t UtcOffsetNow() {
    time_t now = time(nullptr);
    tm local{};
    return localtime_r(&now, &local) ? int64_t(local.tm_gmtoff) : 0;
}

// A core file would hold passwords.
void NoCoreFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) != 0) return;
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &limit);
}

} // namespace

void RZCrashOsInstall() {
    gRZCrash.utcOffsetSeconds = UtcOffsetNow();
    NoCoreFiles();
    RZCrashSetUpMainSignalStack();
    RZCrashInstallHandlers();
}
