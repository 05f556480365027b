/*
 * Walks a folder tree with an explicit stack instead of recursion. Each folder taken from the
 * stack is read to its end, its entries are counted and passed to the callback, and the subfolders
 * to visit are pushed. All entries of a folder are therefore reported before anything inside its
 * subfolders, and the subfolder pushed last is read first. Filters and limits are read from the
 * walker during the walk, while the counters and stop are reset at its start.
 */
#include "ZDirWalker.h"

#include "ZAlloc.h"
#include "ZSysFileInfo.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr int64_t kMaxStack = 16777215;

struct Pending {
    ZString path;
    int32_t depth;
};

// Last-in first-out folders still to read.
struct WalkStack {
    Pending* items = nullptr;
    int64_t count = 0;
    int64_t capacity = 0;

    ~WalkStack() {
        // Only the first count slots hold live objects; the rest of the block is raw memory.
        for (int64_t i = 0; i < count; i++)
            items[i].~Pending();
        ZFree(items);
    }

    bool Push(const ZString& path, int32_t depth) {
        if (count >= kMaxStack) return false;
        if (count == capacity) {
            int64_t cap = capacity ? capacity * 2 : 64;
            // Items hold a ZString, so growth constructs each one in the new block and destroys
            // the old one instead of moving bytes.
            auto* grown = static_cast<Pending*>(ZMalloc(sizeof(Pending) * uint64_t(cap)));
            if (!grown) return false;
            for (int64_t i = 0; i < count; i++) {
                new (&grown[i]) Pending{items[i].path, items[i].depth};
                items[i].~Pending();
            }
            ZFree(items);
            items = grown;
            capacity = cap;
        }
        new (&items[count++]) Pending{path, depth};
        return true;
    }

    void Pop(Pending& out) {
        // The stack must not be empty; Walk checks count before each call.
        Pending& top = items[--count];
        out.path = top.path;
        out.depth = top.depth;
        top.~Pending();
    }
};

ZString ChildPath(const ZString& dir, const char* name) {
    ZString path = dir;
    // Keeps the root folder right: "/" and "etc" give "/etc", not "//etc".
    if (path.Length() && path.CStr()[path.Length() - 1] != '/') path.AppendChar('/');
    path.AppendCString(name);
    return path;
}

} // namespace

bool ZDirWalker::Walk(const char* root, Callback callback, void* user) {
    if (!root || !*root) return false;
    files = directories = totalSize = totalSizeOnDisk = errors = reparseSkipped = offline = 0;
    stop = 0;
    WalkStack stack;
    bool rootRead = false;
    if (!stack.Push(ZString::FromCString(root), 0)) return false;
    while (stack.count && !stop) {
        Pending dir;
        stack.Pop(dir);
        int32_t error = 0;
        ZSysDirHandle* handle = ZSysDirOpen(dir.path.CStr(), &error);
        if (!handle) {
            // A missing root counts as read: there is simply nothing in it.
            if (error == ENOENT) {
                // A deeper folder that vanished after it was listed is passed over without
                // counting as an error.
                if (dir.depth == 0) rootRead = true;
            } else {
                errors++;
            }
            continue;
        }
        if (dir.depth == 0) rootRead = true;
        ZSysDirEntry e;
        bool ok = true;
        while (ok && !stop && ZSysDirRead(handle, &e)) {
            bool hidden = e.name[0] == '.';
            // A hidden folder skipped here is never pushed, so its whole subtree is left out of
            // the counts too.
            if (hidden && skipHidden) continue;
            ZString path = ChildPath(dir.path, e.name);
            // The entry borrows its texts from path and e, so a callback that wants to keep them
            // must copy them.
            ZDirWalkEntry entry{path.CStr(),   e.name,  e.size,   e.sizeOnDisk, e.writeTime,
                                dir.depth + 1, e.isDir, e.isLink, false,        hidden};
            if (e.isDir) {
                directories++;
            } else {
                files++;
                totalSize += e.size;
                totalSizeOnDisk += e.sizeOnDisk;
            }
            bool goOn = !callback || callback(entry, user);
            if (e.isLink) {
                // Linked folders are reported but not entered, which keeps a link to a parent
                // folder from looping forever.
                if (e.isDir) reparseSkipped++;
            } else if (e.isDir && (maxDepth < 1 || entry.depth < maxDepth) &&
                       (!dirFilter || dirFilter(entry, dirFilterUser))) {
                // Entries of the root have depth 1, so maxDepth 1 reports them and enters none;
                // values below 1 set no limit. A failed push ends the walk, but only after the
                // handle is closed.
                ok = stack.Push(path, entry.depth);
            }
            if (!goOn) stop = 1;
        }
        ZSysDirClose(handle);
        if (!ok) return false;
    }
    // Unreadable subfolders show only in errors; the result is false for an unreadable root or a
    // walk that was stopped.
    return rootRead && !stop;
}
