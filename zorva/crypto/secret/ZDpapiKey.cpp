/*
 * Keeps a 32-byte key in a file under the user's data folder and judges whether it can be used.
 * Read builds the folder path, checks that the folder is private, then opens the key file or, with
 * create, makes it. The order matters: no key is read from or written into a folder that fails the
 * check. Path gives the same location without touching the disk.
 */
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

// The key folder: $XDG_DATA_HOME/Brenlow/.keys, or $HOME/.local/share/...;
// with `create` the folders on the way are made when missing. False
// without a usable home.
bool KeyFolder(bool create, ZString* folder) {
    const char* xdg = ZSysGetEnv("XDG_DATA_HOME");
    ZString base;
    // A relative XDG_DATA_HOME is ignored and HOME is used instead, so the key never depends on
    // the working directory. HOME=/home/u gives /home/u/.local/share/Brenlow/.keys.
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
    return true;
}

// Takes over fd and closes it on each path. The one-byte read after the key must hit the end of
// the file, so 31 and 33 bytes both count as damaged.
ZDpapi::KeyState ReadKey(int32_t fd, uint8_t key[32]) {
    uint8_t extra;
    ZDpapi::KeyState state = ZDpapi::kKeyReady;
    if (!ZSysFdPrivateToUser(fd))
        state = ZDpapi::kKeyUnsafe;
    else if (ZSysRead(fd, key, 32) != 32 || ZSysRead(fd, &extra, 1) != 0)
        state = ZDpapi::kKeyDamaged;
    ZSysClose(fd);
    if (state != ZDpapi::kKeyReady) ZSecureZero(key, 32);
    return state;
}

bool CreateKey(const char* path, uint8_t key[32]) {
    // Exclusive creation fails if the file exists, so a key that already seals data is never
    // overwritten.
    int32_t fd = ZSysOpenMode(path, kZSysOpenWrite | kZSysOpenCreate | kZSysOpenExclusive, 0600);
    if (fd < 0) return false;
    bool ok = ZSysRandomBytes(key, 32) && ZSysWrite(fd, key, 32) == 32 && ZSysFsync(fd);
    ZSysClose(fd);
    if (!ok) {
        ZSecureZero(key, 32);
        // A partly written key would read as damaged from then on; removing it lets a later call
        // start anew.
        ZSysUnlink(path);
    }
    return ok;
}

// What stands where the key should be, when it cannot be opened.
ZDpapi::KeyState Unopened(const char* path) {
    return ZFileSystem::Exists(path) ? ZDpapi::kKeyDamaged : ZDpapi::kKeyMissing;
}

} // namespace

ZDpapi::KeyState Read(bool create, uint8_t key[32]) {
    ZString path;
    if (!KeyFolder(create, &path)) return ZDpapi::kKeyMissing;
    if (!ZSysDirPrivateToUser(path.CStr()))
        return ZFileSystem::Exists(path.CStr()) ? ZDpapi::kKeyUnsafe : ZDpapi::kKeyMissing;
    path.AppendCString("/master.key");
    int32_t fd = ZSysOpen(path.CStr(), kZSysOpenRead);
    if (fd >= 0) return ReadKey(fd, key);
    if (!create) return Unopened(path.CStr());
    if (CreateKey(path.CStr(), key)) return ZDpapi::kKeyReady;
    // Another process may have made it first.
    fd = ZSysOpen(path.CStr(), kZSysOpenRead);
    return fd >= 0 ? ReadKey(fd, key) : Unopened(path.CStr());
}

void Path(ZString& out) {
    out.Reset();
    // On failure KeyFolder leaves out untouched, so it stays empty from the Reset.
    if (KeyFolder(false, &out)) out.AppendCString("/master.key");
}

} // namespace ZDpapiKey
