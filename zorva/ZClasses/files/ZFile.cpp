/*
 * Holds one file descriptor, -1 when closed, and repeats partial system reads and writes until the
 * whole buffer is done. Both opens close the current descriptor first, so a failed open leaves the
 * object closed rather than on its old file. Read allocates a block and fills it through ReadInto,
 * while Write hands its bytes to WriteData. ReadAll chains open, size and read on a local object,
 * whose destructor closes the file on each return.
 */
#include "ZFile.h"

#include "ZSysFile.h"
#include "ZSysFileInfo.h"

namespace {

constexpr int32_t kMaxWholeFile = 0x7FFFFFFF;

// kZFileOpenExisting takes the default branch: with no create flag, a missing file makes the open
// fail.
uint32_t DispositionFlags(ZFileDisposition disposition) {
    switch (disposition) {
    case kZFileCreateNew:
        return kZSysOpenCreate | kZSysOpenExclusive;
    case kZFileCreateAlways:
        return kZSysOpenCreate | kZSysOpenTruncate;
    case kZFileOpenAlways:
        return kZSysOpenCreate;
    default:
        return 0;
    }
}

} // namespace

void ZFile::Close() {
    if (m_fd != -1) ZSysClose(m_fd);
    m_fd = -1;
}

void ZFile::Reset(int32_t fd) {
    // Closing a descriptor that is being set again would leave m_fd naming a closed file.
    if (fd != m_fd) Close();
    m_fd = fd;
}

int32_t ZFile::Release() {
    int32_t fd = m_fd;
    m_fd = -1;
    return fd;
}

bool ZFile::OpenRead(const char* path) {
    Close();
    if (!path || !*path) return false;
    m_fd = ZSysOpen(path, kZSysOpenRead);
    return m_fd != -1;
}

bool ZFile::OpenWrite(const char* path, ZFileDisposition disposition, uint32_t mode) {
    Close();
    if (!path || !*path) return false;
    m_fd = ZSysOpenMode(path, kZSysOpenWrite | DispositionFlags(disposition), mode);
    return m_fd != -1;
}

ZBytes ZFile::Read(int32_t maxCount, int32_t* count) {
    if (count) *count = m_fd == -1 ? -1 : 0;
    ZBytes out;
    if (m_fd == -1 || maxCount <= 0 || !out.Alloc(maxCount)) return ZBytes();
    int32_t got = ReadInto(out.WritableData(), maxCount);
    if (got <= 0) {
        if (count && got < 0) *count = -1;
        return ZBytes();
    }
    out.Truncate(uint32_t(got));
    if (count) *count = got;
    return out;
}

int32_t ZFile::ReadInto(void* buffer, int32_t maxCount) {
    if (m_fd == -1) return -1;
    if (maxCount <= 0 || !buffer) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    bool failed = false;
    while (got < maxCount) {
        int64_t n = ZSysRead(m_fd, p + got, maxCount - got);
        // A failure after some bytes keeps those bytes; -1 is returned only when nothing arrived.
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += n;
    }
    return got == 0 && failed ? -1 : int32_t(got);
}

bool ZFile::WriteData(const void* data, int32_t length, int32_t* count) {
    if (count) *count = -1;
    if (m_fd == -1 || length < 0) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    int64_t done = 0;
    // An empty buffer still issues one write, as callers probing a handle expect.
    do {
        int64_t n = ZSysWrite(m_fd, p + done, length - done);
        if (n < 0) {
            // If 60 of 100 bytes went out before the failure, *count is 60; with none written it
            // stays -1.
            if (count && done) *count = int32_t(done);
            return false;
        }
        if (n == 0) break;
        done += n;
    } while (done < length);
    if (count) *count = int32_t(done);
    return done == length;
}

bool ZFile::Write(ZBytes data, int32_t* count) {
    return WriteData(data.Data(), data.Size(), count);
}

uint64_t ZFile::Size() const {
    // A closed file and a failed size query both give 0, the same as an empty file.
    int64_t size = m_fd == -1 ? -1 : ZSysFileSize(m_fd);
    return size < 0 ? 0 : uint64_t(size);
}

bool ZFile::SeekEnd() {
    return m_fd != -1 && ZSysSeek(m_fd, 0, 2) >= 0;
}

bool ZFile::Flush() {
    return m_fd != -1 && ZSysFsync(m_fd);
}

ZBytes ZFile::ReadAll(const char* path) {
    ZFile f;
    if (!f.OpenRead(path)) return ZBytes();
    uint64_t size = f.Size();
    if (size == 0 || size > uint64_t(kMaxWholeFile)) return ZBytes();
    int32_t count = 0;
    ZBytes data = f.Read(int32_t(size), &count);
    // A file that shrank after Size gives fewer bytes than asked and is dropped rather than
    // returned in part.
    return count == int32_t(size) ? data : ZBytes();
}

bool ZFile::Rename(const char* from, const char* to) {
    return from && to && ZSysRename(from, to);
}
