/*
 * Lists folders entry by entry and answers single questions about files: permission bits, the
 * running program's path, the size behind a descriptor. A listing runs from ZSysDirOpen through
 * repeated ZSysDirRead calls to ZSysDirClose, sharing one heap handle that owns the stream.
 * Failures come back as null, false, -1 or 0.
 */
#include "ZSysFileInfo.h"

#include "ZAlloc.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

struct ZSysDirHandle {
    DIR* dir;
};

ZSysDirHandle* ZSysDirOpen(const char* path, int32_t* error) {
    *error = 0;
    if (!path || !*path) {
        *error = ENOENT;
        return nullptr;
    }
    // O_NOFOLLOW refuses a path whose last part is a link; links earlier in the path are still
    // followed.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        *error = errno;
        // fdopendir takes over the descriptor only on success, so here it is still ours to close.
        // The error is saved first because close may change errno.
        if (fd >= 0) close(fd);
        return nullptr;
    }
    auto* handle = static_cast<ZSysDirHandle*>(ZMalloc(sizeof(ZSysDirHandle)));
    if (!handle) {
        closedir(dir);
        *error = ENOMEM;
        return nullptr;
    }
    handle->dir = dir;
    return handle;
}

bool ZSysDirRead(ZSysDirHandle* handle, ZSysDirEntry* entry) {
    for (;;) {
        dirent* d = readdir(handle->dir);
        if (!d) return false;
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        struct stat st;
        // Status of the entry itself, relative to the open folder: never follows links.
        if (fstatat(dirfd(handle->dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entry->name = d->d_name;
        entry->isLink = S_ISLNK(st.st_mode);
        entry->isDir = S_ISDIR(st.st_mode);
        struct stat target;
        // For a link, isDir describes what it leads to; a dangling link keeps false.
        if (entry->isLink && fstatat(dirfd(handle->dir), d->d_name, &target, 0) == 0)
            entry->isDir = S_ISDIR(target.st_mode);
        entry->size = entry->isDir || entry->isLink ? 0 : uint64_t(st.st_size);
        // Allocated bytes matter only where they are fewer (sparse files).
        uint64_t allocated = uint64_t(st.st_blocks) * 512;
        entry->sizeOnDisk = allocated < entry->size ? allocated : entry->size;
        entry->writeTime = st.st_mtim.tv_sec > 0 ? st.st_mtim.tv_sec : 0;
        return true;
    }
}

void ZSysDirClose(ZSysDirHandle* handle) {
    if (!handle) return;
    closedir(handle->dir);
    ZFree(handle);
}

int32_t ZSysFileMode(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return -1;
    return int32_t(st.st_mode & 07777);
}

int32_t ZSysExePath(char* buf, int32_t size) {
    if (!buf || size <= 1) return 0;
    ssize_t n = readlink("/proc/self/exe", buf, size_t(size - 1));
    // readlink cuts silently, so a result filling all size - 1 bytes counts as cut: with size 16,
    // the longest path returned has 14 characters.
    if (n <= 0 || n >= size - 1) return 0;
    buf[n] = '\0';
    return int32_t(n);
}

int64_t ZSysFileSize(int32_t fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}
