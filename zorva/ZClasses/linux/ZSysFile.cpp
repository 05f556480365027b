/*
 * Wraps the Linux file calls behind the program's own open flags and plain failure results, and
 * retries opens, reads and writes that a signal interrupts. Opening combines an access part with a
 * creation part, both worked out from the same flags. A load-time constructor fills descriptors 0
 * to 2, so files opened later get higher numbers while those stay open; the data calls depend on
 * this, since they refuse descriptor 0.
 */
#include "ZSysFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The umask still applies: with 022 a new file gets 0644.
constexpr mode_t kDefaultFileMode = 0666;
constexpr mode_t kPrivateDirMode = 0700;

bool Usable(int32_t fd) {
    // Zero is refused along with negative values, so standard input cannot be read, written or
    // closed through the calls that check this.
    return fd > 0;
}

// The access part: append always implies writing.
int AccessFlags(uint32_t flags) {
    bool append = flags & kZSysOpenAppend;
    bool rw = flags & kZSysOpenReadWrite;
    bool read = rw || (flags & kZSysOpenRead);
    bool write = rw || (flags & kZSysOpenWrite) || append;
    // Read with append gives O_RDWR; no access flag at all gives O_RDONLY.
    int acc = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    return append ? acc | O_APPEND : acc;
}

// The creation dispositions of the other platform and their open(2) flags.
enum Disposition { kCreateNew, kCreateAlways, kOpenAlways, kOpenExisting, kTruncateExisting };
// Indexed by Disposition, so the order here must follow the enum.
constexpr int kDispositionFlags[] = {
    O_CREAT | O_EXCL,  // kCreateNew: fail when the file exists
    O_CREAT | O_TRUNC, // kCreateAlways
    O_CREAT,           // kOpenAlways
    0,                 // kOpenExisting
    O_TRUNC,           // kTruncateExisting
};

Disposition DispositionOf(uint32_t flags) {
    if (flags & kZSysOpenCreate) {
        // Exclusive wins over truncate, and counts only together with create.
        if (flags & kZSysOpenExclusive) return kCreateNew;
        return (flags & kZSysOpenTruncate) ? kCreateAlways : kOpenAlways;
    }
    return (flags & kZSysOpenTruncate) ? kTruncateExisting : kOpenExisting;
}

int64_t ClampTime(int64_t seconds) {
    // Times before 1970 become 0.
    return seconds > 0 ? seconds : 0;
}

// Looks at the last path component only: "/home/.cache/" is hidden, "/.a/b" is not. The names "."
// and ".." do not count as hidden, nor does "/", which leaves an empty component.
bool IsHiddenName(const char* path) {
    size_t n = strlen(path);
    while (n > 1 && path[n - 1] == '/')
        --n; // "dir/" names "dir"
    size_t start = n;
    while (start > 0 && path[start - 1] != '/')
        --start;
    return start < n && path[start] == '.' && !(n - start == 1) &&
           !(n - start == 2 && path[start + 1] == '.');
}

bool StatPath(const char* path, bool follow, ZFileStat* out) {
    struct statx st;
    if (!path || !out) return false;
    int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    // On failure out keeps its old contents. A link whose target is missing fails when followed
    // but succeeds when not.
    if (statx(AT_FDCWD, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
    bool link = !follow && S_ISLNK(st.stx_mode);
    *out = ZFileStat{};
    out->isLink = link;
    out->isDir = !link && S_ISDIR(st.stx_mode);
    // Everything that is neither a directory nor an unfollowed link counts as a file, including
    // devices, pipes and sockets.
    out->isFile = !link && !S_ISDIR(st.stx_mode);
    out->isHidden = IsHiddenName(path);
    out->size = st.stx_size;
    // File systems without a birth time report the change time instead.
    bool born = st.stx_mask & STATX_BTIME;
    out->creationTime = ClampTime(born ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec);
    out->accessTime = ClampTime(st.stx_atime.tv_sec);
    out->writeTime = ClampTime(st.stx_mtime.tv_sec);
    return true;
}

} // namespace

int32_t ZSysOpenMode(const char* path, uint32_t flags, uint32_t mode) {
    if (!path) return -1;
    bool writes = (flags & (kZSysOpenWrite | kZSysOpenReadWrite | kZSysOpenAppend)) != 0;
    // Truncating needs write access, as it does on the other platform.
    if ((flags & kZSysOpenTruncate) && !writes) return -1;
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started with exec. The mode matters only
        // when the call creates the file.
        fd = open(path, AccessFlags(flags) | kDispositionFlags[DispositionOf(flags)] | O_CLOEXEC,
                  mode_t(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int32_t ZSysOpen(const char* path, uint32_t flags) {
    return ZSysOpenMode(path, flags, kDefaultFileMode);
}

int64_t ZSysWrite(int32_t fd, const void* buffer, int64_t count) {
    if (!Usable(fd)) return -1;
    if (!buffer || count <= 0) return 0;
    const char* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        // An error after some progress returns the short count: if 4096 of 10000 bytes went out
        // before the disk filled, the result is 4096. Callers must compare it with count, not just
        // test for -1.
        if (n <= 0) return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

// Leaves the file position alone. On Linux a descriptor opened for append ignores the offset and
// writes at the end.
int64_t ZSysPwrite(int32_t fd, const void* buffer, int32_t count, int64_t offset) {
    if (!Usable(fd) || count < 0 || offset < 0) return -1;
    if (count == 0) return 0;
    if (!buffer) return -1;
    const char* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd, p + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

int64_t ZSysRead(int32_t fd, void* buffer, int64_t count) {
    if (!Usable(fd) || !buffer || count < 0) return -1;
    ssize_t n;
    do {
        // Unlike the writes, this reads once: fewer bytes than asked for is normal, and 0 for a
        // positive count means end of file.
        n = read(fd, buffer, size_t(count));
    } while (n < 0 && errno == EINTR);
    return n;
}

int64_t ZSysSeek(int32_t fd, int64_t offset, int32_t origin) {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The origins 0, 1 and 2 index kWhence: start, current position and end.
    if (!Usable(fd) || origin < 0 || origin > 2) return -1;
    return lseek(fd, off_t(offset), kWhence[origin]);
}

bool ZSysFsync(int32_t fd) {
    return Usable(fd) && fsync(fd) == 0;
}

bool ZSysSyncFileSystem(int32_t fd) {
    // Flushes the whole file system that holds fd, not just this file.
    return Usable(fd) && syncfs(fd) == 0;
}

void ZSysClose(int32_t fd) {
    // A close interrupted by a signal has still released the descriptor.
    if (Usable(fd)) close(fd);
}

int32_t ZSysStdout() {
    return STDOUT_FILENO;
}
int32_t ZSysStderr() {
    return STDERR_FILENO;
}

bool ZSysIsTerminal(int32_t fd) {
    // Accepts descriptor 0, unlike the calls that go through Usable.
    return fd >= 0 && isatty(fd) == 1;
}

bool ZSysUnlink(const char* path) {
    return path && unlink(path) == 0;
}
bool ZSysMkdir(const char* path) {
    return path && mkdir(path, kPrivateDirMode) == 0;
}
bool ZSysRmdir(const char* path) {
    return path && rmdir(path) == 0;
}

bool ZSysRename(const char* from, const char* to) {
    // Replaces an existing target file in one step, but fails across file systems.
    return from && to && rename(from, to) == 0;
}

bool ZSysStat(const char* path, ZFileStat* out) {
    return StatPath(path, true, out);
}

bool ZSysLstat(const char* path, ZFileStat* out) {
    return StatPath(path, false, out);
}

bool ZSysIsLink(const char* path) {
    struct stat st;
    // Uses lstat because stat would follow the link and describe its target.
    return path && *path && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes created, renamed or removed names in the directory durable; syncing a file does not by
// itself cover its directory entry.
bool ZSysFsyncDir(const char* path) {
    if (!path) return false;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

void ZSysReserveStdDescriptors() {
    // Must go upwards: with 0 and 2 closed, the first open takes 0 and a later pass takes 2.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() hands out the lowest free number, which is this one.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // A number above 2 means the gap was filled in the meantime, so the extra descriptor is
        // given back.
        if (got > 2) close(got);
    }
}

// Before any static initialiser of ours can open a file or socket.
__attribute__((constructor(101))) static void ReserveAtLoad() {
    ZSysReserveStdDescriptors();
}
