/*
 * Maps a whole file read-only and holds both the view and its descriptor until Close. Open closes
 * any earlier mapping first, so a failed Open leaves the object empty.
 */
#include "ZMappedFile.h"

#include "ZSysFile.h"
#include "ZSysFileInfo.h"

#include <sys/mman.h>

bool ZMappedFile::Open(const char* path, bool readThrough) {
    Close();
    if (!path || !*path) return false;
    int32_t handle = ZSysOpen(path, kZSysOpenRead);
    if (handle == -1) return false;
    int64_t length = ZSysFileSize(handle);
    int flags = MAP_PRIVATE | (readThrough ? MAP_POPULATE : 0);
    // mmap refuses a length of zero, so an empty file takes the failure path too.
    void* mapped =
        length > 0 ? mmap(nullptr, size_t(length), PROT_READ, flags, handle, 0) : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        ZSysClose(handle);
        return false;
    }
    fd = handle;
    ownsHandle = true;
    view = static_cast<const uint8_t*>(mapped);
    size = uint64_t(length);
    return true;
}

void ZMappedFile::Close() {
    if (view) munmap(const_cast<uint8_t*>(view), size_t(size));
    if (ownsHandle && fd != -1) ZSysClose(fd);
    fd = -1;
    view = nullptr;
    size = 0;
    ownsHandle = false;
}
