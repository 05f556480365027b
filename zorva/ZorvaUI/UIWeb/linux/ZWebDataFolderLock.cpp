// The data folder's lock: a flock held for the life of the process.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZWebDataFolder.h"

namespace {

// 1 locked by us, 0 held by another process, -1 unusable.
int LockFolder(const ZString& folder) {
    if (!ZFileSystem::MakeDirs(folder.CStr())) return -1;
    ZString path = folder + "/lockfile";
    int fd = open(path.CStr(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1; // kept open on purpose
    close(fd);
    return 0;
}

} // namespace

void ZWebDataFolder(ZString& out) {
    static ZString chosen;
    if (chosen.Length() > 0) {
        out = chosen;
        return;
    }
    ZString local, exe;
    ZPath::LocalDataDir(local);
    ZPath::ExePath(exe);
    ZWebDataFolderName(out, local.CStr(), exe.CStr());
    int state = LockFolder(out);
    if (state == 0) {
        ZString suffix;
        ZString::Format(suffix, "_%d", int(getpid()));
        out.Append(suffix);
        state = LockFolder(out);
    }
    if (state != 1) out.Clear();
    chosen = out;
}
