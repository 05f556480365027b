#include "ZDpapiKey.h"
#include "ZFileSystem.h"
#include "ZSecureZero.h"
#include "ZString.h"
#include "ZSysEnv.h"
#include "ZSysFile.h"
#include "ZSysOwner.h"
#include "ZSysRandom.h"

namespace ZDpapiKey {
namespace {

// The key folder; the folders above it are made when missing.
bool KeyFolder(bool create, ZString* folder) {
    const char* xdg = ZSysGetEnv("XDG_DATA_HOME");
    ZString base;
    if (xdg && xdg[0] == '/') {
        base.SetCString(xdg);
    } else {
        const char* home = ZSysGetEnv("HOME");
        if (!home || home[0] != '/') return false;
        base.SetCString(home);
        base.AppendCString("/.local");
        if (create) ZFileSystem::MakeDir(base.CStr());
        base.AppendCString("/share");
    }
    if (create) ZFileSystem::MakeDir(base.CStr());
    base.AppendCString("/Brenlow");
    if (create) ZFileSystem::MakeDir(base.CStr());
    base.AppendCString("/.keys");
    if (create) ZFileSystem::MakeDir(base.CStr());
    *folder = base;
    return ZSysDirPrivateToUser(base.CStr());
}

bool ReadKey(int32_t fd, uint8_t key[32]) {
    uint8_t extra;
    bool ok =
        ZSysFdPrivateToUser(fd) && ZSysRead(fd, key, 32) == 32 && ZSysRead(fd, &extra, 1) == 0;
    ZSysClose(fd);
    if (!ok) ZSecureZero(key, 32);
    return ok;
}

bool CreateKey(const char* path, uint8_t key[32]) {
    int32_t fd = ZSysOpenMode(path, kZSysOpenWrite | kZSysOpenCreate | kZSysOpenExclusive, 0600);
    if (fd < 0) return false;
    bool ok = ZSysRandomBytes(key, 32) && ZSysWrite(fd, key, 32) == 32 && ZSysFsync(fd);
    ZSysClose(fd);
    if (!ok) {
        ZSecureZero(key, 32);
        ZSysUnlink(path);
    }
    return ok;
}

} // namespace

bool Load(bool create, uint8_t key[32]) {
    ZString path;
    if (!KeyFolder(create, &path)) return false;
    path.AppendCString("/master.key");
    int32_t fd = ZSysOpen(path.CStr(), kZSysOpenRead);
    if (fd >= 0) return ReadKey(fd, key);
    if (!create) return false;
    if (CreateKey(path.CStr(), key)) return true;
    // Another process may have made it first.
    fd = ZSysOpen(path.CStr(), kZSysOpenRead);
    return fd >= 0 && ReadKey(fd, key);
}

} // namespace ZDpapiKey
