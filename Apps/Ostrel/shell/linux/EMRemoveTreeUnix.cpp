// Tree removal relative to open folder descriptors: every step names an
// entry of a folder already open, so a link swapped in meanwhile is
// removed as a link and never entered.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EMSelfTestFolder.h"
#include "EMSelfTestSys.h"

namespace {

// Each level of the walk keeps one folder descriptor open, so this bounds open descriptors as well
// as recursion. Depths 0 to 255 are entered; a deeper folder makes the removal fail.
constexpr int kMaxDepth = 256;

bool RemoveEntries(int dirFd, int depth);

bool RemoveEntry(int dirFd, const char* name, int depth) {
    if (unlinkat(dirFd, name, 0) == 0) return true;
    // Without AT_REMOVEDIR a folder is refused, with EISDIR on Linux and EPERM under POSIX; any
    // other error is final for this entry.
    if (errno != EISDIR && errno != EPERM) return false;
    int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) return false;
    bool emptied = RemoveEntries(child, depth + 1);
    return emptied && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

// Takes ownership of dirFd.
bool RemoveEntries(int dirFd, int depth) {
    DIR* dir = depth < kMaxDepth ? fdopendir(dirFd) : nullptr;
    if (dir == nullptr) {
        // fdopendir takes over the descriptor only when it succeeds. On failure or at the depth
        // limit it is still ours to close; otherwise closedir does it.
        close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        // RemoveEntry stands before the && so that it runs even after an earlier failure: one
        // stubborn entry does not keep the others from being removed.
        ok = RemoveEntry(dirfd(dir), name, depth) && ok;
    }
    closedir(dir);
    return ok;
}

} // namespace

bool ZRemoveTree(const char* directory) {
    if (directory == nullptr || directory[0] == 0) return false;
    struct stat info;
    // A path that does not exist counts as removed. lstat looks at a link itself, so a link is
    // unlinked below and its target stays.
    if (lstat(directory, &info) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return unlink(directory) == 0;
    int fd = open(directory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // The result can be ignored because rmdir succeeds only on an empty folder, so anything left
    // behind shows up there.
    RemoveEntries(fd, 0);
    return rmdir(directory) == 0;
}

bool ZSysMakeTempDir(ZString& pathTemplate) {
    char text[PATH_MAX];
    int32_t length = pathTemplate.Length();
    // The length must leave room for the closing NUL. mkdtemp rewrites the copy in place, and
    // pathTemplate changes only once the folder exists.
    if (length == 0 || length >= PATH_MAX) return false;
    memcpy(text, pathTemplate.CStr(), size_t(length) + 1);
    if (mkdtemp(text) == nullptr) return false;
    pathTemplate = ZString::FromCString(text);
    return true;
}

int32_t ZSysProcessId() {
    return int32_t(getpid());
}
