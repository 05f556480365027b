// Copying a range of one open file into another without a user-space
// buffer: the source's cached pages are spliced into a pipe and from there
// into the target, so the bytes are copied once, inside the kernel, and no
// mapping is built (fresh mappings cost a fault per page on these
// machines). A large pipe keeps the calls few. Where splicing is refused
// (a target opened for appending, a file system without it) the rest goes
// through a mapping of the source, a window at a time with its pages
// mapped up front. Either way a source cut short meanwhile makes the copy
// fail, never a signal.
#include "ZSysFile.h"
#include "ZSysFileInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint64_t kWindow = 8ull << 20;
constexpr int kPipeBytes = 1 << 20;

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

bool CopyMapped(int32_t from, uint64_t offset, uint64_t length, int32_t to) {
    while (length > 0) {
        uint64_t n = length < kWindow ? length : kWindow;
        if (!CopyWindow(from, offset, n, to)) return false;
        offset += n;
        length -= n;
    }
    return true;
}

enum class Spliced { kDone, kFailed, kRefused };

// One splice call; EINTR is retried.
ssize_t Splice(int in, off64_t* at, int out, size_t length) {
    ssize_t n;
    do
        n = splice(in, at, out, nullptr, length, SPLICE_F_MOVE);
    while (n < 0 && errno == EINTR);
    return n;
}

// Moves what the pipe holds into the target; refused only before any byte
// of it went.
Spliced Drain(int pipeOut, int32_t to, size_t held) {
    for (bool first = true; held > 0; first = false) {
        ssize_t n = Splice(pipeOut, nullptr, to, held);
        if (n < 0 && errno == EINVAL && first) return Spliced::kRefused;
        if (n <= 0) return Spliced::kFailed;
        held -= size_t(n);
    }
    return Spliced::kDone;
}

// `*done` counts the bytes that reached the target, so that after a
// refusal the rest can go another way.
Spliced CopySpliced(int32_t from, uint64_t offset, uint64_t length, int32_t to, uint64_t* done) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return Spliced::kRefused;
    fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes); // any size works, a large one is faster
    Spliced result = Spliced::kDone;
    while (result == Spliced::kDone && *done < length) {
        off64_t at = off64_t(offset + *done);
        uint64_t want = length - *done < uint64_t(kPipeBytes) ? length - *done : kPipeBytes;
        ssize_t n = Splice(from, &at, ends[1], size_t(want));
        if (n < 0 && errno == EINVAL)
            result = Spliced::kRefused;
        else if (n <= 0)
            result = Spliced::kFailed; // the source ended early, or a read failed
        else if ((result = Drain(ends[0], to, size_t(n))) == Spliced::kDone)
            *done += uint64_t(n);
    }
    close(ends[0]);
    close(ends[1]);
    return result;
}

} // namespace

bool ZSysCopyFileRange(int32_t from, uint64_t offset, uint64_t length, int32_t to) {
    if (from <= 0 || to <= 0) return false;
    int64_t size = ZSysFileSize(from);
    if (size < 0 || offset > uint64_t(size) || length > uint64_t(size) - offset) return false;
    uint64_t done = 0;
    switch (CopySpliced(from, offset, length, to, &done)) {
    case Spliced::kDone:
        return true;
    case Spliced::kFailed:
        return false;
    case Spliced::kRefused:
        break;
    }
    return CopyMapped(from, offset + done, length - done, to);
}
