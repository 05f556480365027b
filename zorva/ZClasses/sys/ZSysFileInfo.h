// Directory listing and file queries of the platform layer. Paths are UTF-8.
#pragma once

#include <cstdint>

struct ZSysDirHandle;

struct ZSysDirEntry {
    const char* name; // valid until the next read or the close
    bool isDir;       // for a link: whether its target is a folder
    bool isLink;      // a symbolic link (never followed into)
    // Sizes are 0 for folders and links.
    uint64_t size;
    uint64_t sizeOnDisk;
    int64_t writeTime; // Unix seconds, 0 before 1970
};

// Null when the folder cannot be opened; *error then holds the system's
// error number (ENOENT for a missing path).
ZSysDirHandle* ZSysDirOpen(const char* path, int32_t* error);
// False at the end of the listing; "." and ".." are skipped.
bool ZSysDirRead(ZSysDirHandle* dir, ZSysDirEntry* entry);
void ZSysDirClose(ZSysDirHandle* dir);

// Permission bits of an existing file (links followed), or -1.
int32_t ZSysFileMode(const char* path);
// Full path of the running executable into buf; its length, or 0.
int32_t ZSysExePath(char* buf, int32_t size);
// Size of an open file, or -1.
int64_t ZSysFileSize(int32_t fd);
