// Iterative walk of a directory tree with counters and a callback. Links are
// reported (classified by their target, like os.walk does) but never entered,
// whatever followReparsePoints says: following them would let a walk escape
// its root or loop. Each link to a folder counts in reparseSkipped.
#pragma once

#include "ZString.h"

#include <atomic>
#include <cstdint>

struct ZDirWalkEntry {
    const char* path; // freed after the callback returns: copy to keep
    const char* name;
    uint64_t size; // 0 for folders
    uint64_t sizeOnDisk;
    int64_t writeTime; // Unix seconds, 0 before 1970
    int32_t depth;     // 1 for the root's own entries
    bool isDirectory;
    bool isReparsePoint; // a symbolic link
    bool isOffline;      // never set on Linux
    bool isHidden;       // name starts with "."
};

class ZDirWalker {
public:
    using Callback = bool (*)(const ZDirWalkEntry& entry, void* user);
    using Filter = bool (*)(const ZDirWalkEntry& entry, void* user);

    std::atomic<int32_t> stop{0}; // another thread may set it to end a walk
    bool followReparsePoints = false;
    bool skipHidden = false;
    int32_t maxDepth = 0;       // below 1: unlimited; 1: the root's entries only
    Filter dirFilter = nullptr; // folders it refuses are not entered
    void* dirFilterUser = nullptr;

    uint64_t files = 0;
    uint64_t directories = 0;
    uint64_t totalSize = 0;
    uint64_t totalSizeOnDisk = 0;
    uint64_t errors = 0;
    uint64_t reparseSkipped = 0;
    uint64_t offline = 0;

    void SetMaxDepth(int32_t depth) { maxDepth = depth < 1 ? 0 : depth; }

    // True when the root was read (or does not exist) and nobody stopped
    // the walk; a callback returning false stops it.
    bool Walk(const char* root, Callback callback, void* user);
};
