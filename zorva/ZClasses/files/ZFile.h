// A file handle opened from a UTF-8 path, with whole-buffer reads and
// writes. Closed is descriptor -1; every operation on a closed file fails
// without a system call. Destroying a ZFile closes it. One thread at a time.
#pragma once

#include "ZBytes.h"

#include <cstdint>

// How OpenWrite treats an existing or missing file.
enum ZFileDisposition : int32_t {
    kZFileCreateNew = 1,    // fail when it exists
    kZFileCreateAlways = 2, // create or truncate
    kZFileOpenExisting = 3, // fail when missing
    kZFileOpenAlways = 4,   // create when missing, keep contents
};

class ZFile {
public:
    ZFile() = default;
    ~ZFile() { Close(); }
    ZFile(const ZFile&) = delete;
    ZFile& operator=(const ZFile&) = delete;

    void Close();
    // Takes over a descriptor (closing the old one unless it is the same).
    void Reset(int32_t fd);
    // Gives the descriptor away without closing it.
    int32_t Release();
    int32_t Descriptor() const { return m_fd; }
    bool IsOpen() const { return m_fd != -1; }

    bool OpenRead(const char* path);
    // New files get `mode` (0600 for anything private).
    bool OpenWrite(const char* path, ZFileDisposition disposition, uint32_t mode = 0666);

    // Up to maxCount bytes, fewer at the end of the file. *count: bytes read,
    // 0 for maxCount <= 0, -1 when closed or the first read fails.
    ZBytes Read(int32_t maxCount, int32_t* count = nullptr);
    // The same into the caller's buffer (a block reused across reads): the
    // bytes read, fewer than maxCount only at the end of the file; 0 for
    // maxCount <= 0, -1 when closed or the first read fails.
    int32_t ReadInto(void* buffer, int32_t maxCount);
    // True when every byte went out; *count: bytes written, -1 when closed or
    // nothing could be written.
    bool Write(ZBytes data, int32_t* count = nullptr);
    bool WriteData(const void* data, int32_t length, int32_t* count = nullptr);
    uint64_t Size() const;
    bool SeekEnd();
    bool Flush();

    // The whole file; empty for a missing, empty, over-2-GiB or short file.
    static ZBytes ReadAll(const char* path);
    // Moves a file over an existing target.
    static bool Rename(const char* from, const char* to);

private:
    int32_t m_fd = -1;
};
