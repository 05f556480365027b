// File calls of the platform layer. Paths are UTF-8; descriptors are plain
// integers, -1 meaning none. Descriptor 0 is never a file of ours (fds 0-2
// stay occupied), so calls treat it like -1.
#pragma once

#include <cstdint>

// Flags of ZSysOpen.
constexpr uint32_t kZSysOpenRead = 0x1;
constexpr uint32_t kZSysOpenWrite = 0x2;
constexpr uint32_t kZSysOpenReadWrite = 0x4;
constexpr uint32_t kZSysOpenCreate = 0x10;
constexpr uint32_t kZSysOpenTruncate = 0x20;
constexpr uint32_t kZSysOpenAppend = 0x40;
constexpr uint32_t kZSysOpenExclusive = 0x80; // with create: fail when the file exists

// Status of one directory entry; times are Unix seconds, 0 before 1970.
struct ZFileStat {
    bool isDir;
    bool isFile;
    bool isLink;   // only ZSysLstat sets it
    bool isHidden; // the name starts with "."
    uint64_t size;
    int64_t creationTime;
    int64_t accessTime;
    int64_t writeTime;
};

// Opens with close-on-exec; new files get mode 0666 less the umask.
int32_t ZSysOpen(const char* path, uint32_t flags);
// As ZSysOpen, creating a new file with the given mode (0600 for secrets).
int32_t ZSysOpenMode(const char* path, uint32_t flags, uint32_t mode);
// Whole-buffer writes: bytes written, or -1 when nothing could be written.
int64_t ZSysWrite(int32_t fd, const void* buffer, int64_t count);
int64_t ZSysPwrite(int32_t fd, const void* buffer, int32_t count, int64_t offset);
// Bytes read (0 at the end), or -1.
int64_t ZSysRead(int32_t fd, void* buffer, int64_t count);
// Moves to an absolute offset (origin 0 start, 1 current, 2 end); the new
// offset or -1.
int64_t ZSysSeek(int32_t fd, int64_t offset, int32_t origin);
bool ZSysFsync(int32_t fd);
// Writes everything changed on the file system holding the open file
// (data and names) to disk and waits: for many new files, one wait in
// place of one per file.
bool ZSysSyncFileSystem(int32_t fd);
// Appends `length` bytes found at `offset` of the open file `from` at the
// current position of `to`; false when the source is shorter or a write
// failed (part may have been written).
bool ZSysCopyFileRange(int32_t from, uint64_t offset, uint64_t length, int32_t to);
void ZSysClose(int32_t fd);
int32_t ZSysStdout();
int32_t ZSysStderr();
// True when the descriptor is a terminal (colour is shown only there).
bool ZSysIsTerminal(int32_t fd);

bool ZSysUnlink(const char* path);
// New folders are private to the user (0700); the parent must exist.
bool ZSysMkdir(const char* path);
bool ZSysRmdir(const char* path); // empty folders only
// Replaces an existing target on the same file system.
bool ZSysRename(const char* from, const char* to);
// Follows links; false when the path (or a link's target) does not exist.
bool ZSysStat(const char* path, ZFileStat* out);
// The entry itself: a link has isLink and neither isDir nor isFile.
bool ZSysLstat(const char* path, ZFileStat* out);
bool ZSysIsLink(const char* path);
// Flushes a folder's entries (after a rename into it).
bool ZSysFsyncDir(const char* path);

// Opens /dev/null on whichever of fds 0-2 is closed, so that no file or
// socket is ever handed one of them. Idempotent; run at start-up.
void ZSysReserveStdDescriptors();
