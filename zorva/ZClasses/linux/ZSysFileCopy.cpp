// Copying a range of one open file into another without a user-space
// buffer: the source is mapped a window at a time with its pages mapped up
// front, and written from the mapping. Only the kernel touches the mapping,
// so a source cut short meanwhile makes the write fail, never a signal.
#include "ZSysFile.h"
#include "ZSysFileInfo.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint64_t kWindow = 8ull << 20;

bool CopyWindow(int32_t from, uint64_t offset, uint64_t length, int32_t to) {
    uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    uint64_t start = offset - offset % page;
    size_t span = size_t(offset - start + length);
    void* view = mmap(nullptr, span, PROT_READ, MAP_SHARED | MAP_POPULATE, from, off_t(start));
    if (view == MAP_FAILED) return false;
    const char* bytes = static_cast<const char*>(view) + (offset - start);
    bool ok = ZSysWrite(to, bytes, int64_t(length)) == int64_t(length);
    munmap(view, span);
    return ok;
}

} // namespace

bool ZSysCopyFileRange(int32_t from, uint64_t offset, uint64_t length, int32_t to) {
    if (from <= 0 || to <= 0) return false;
    int64_t size = ZSysFileSize(from);
    if (size < 0 || offset > uint64_t(size) || length > uint64_t(size) - offset) return false;
    while (length > 0) {
        uint64_t n = length < kWindow ? length : kWindow;
        if (!CopyWindow(from, offset, n, to)) return false;
        offset += n;
        length -= n;
    }
    return true;
}
