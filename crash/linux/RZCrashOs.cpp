/*
 * Wraps the clock and file calls the report is written with. A descriptor from RZCrashOsCreate can
 * go straight to write, flush and close, since all three ignore -1.
 */
#include "RZCrashOs.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void RZCrashOsNow(RZCrashMoment* out) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    out->unixSeconds = ts.tv_sec;
    // Uses the offset saved at Install instead of looking up the time zone here.
    out->utcOffsetSeconds = gRZCrash.utcOffsetSeconds;
    out->pid = uint32_t(getpid());
    out->tid = uint32_t(gettid());
}

int32_t RZCrashOsCreate(const char* path) {
    if (!path || !*path) return -1;
    int fd;
    do
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int32_t RZCrashOsStandardError() {
    return STDERR_FILENO;
}

void RZCrashOsWrite(int32_t fd, const char* data, int32_t count) {
    while (fd >= 0 && count > 0) {
        ssize_t n = write(fd, data, size_t(count));
        // An interrupted call wrote nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        count -= int32_t(n);
    }
}

void RZCrashOsFlush(int32_t fd) {
    if (fd >= 0 && fd != STDERR_FILENO) fsync(fd);
}

void RZCrashOsClose(int32_t fd) {
    // Standard error belongs to the process and stays open.
    if (fd >= 0 && fd != STDERR_FILENO) close(fd);
}

void RZCrashOsMakeDir(const char* path) {
    if (path && *path) mkdir(path, 0700);
}
