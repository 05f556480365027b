#include "ZFileSystem.h"

#include "ZAscii.h"
#include "ZFile.h"
#include "ZPath.h"
#include "ZSysFile.h"
#include "ZSysFileInfo.h"
#include "ZSysRandom.h"

#include <cstring>

namespace {

constexpr uint32_t kChunk = 1u << 20;
constexpr int kNameAttempts = 4;
constexpr int kSideNames = 9;

bool Usable(const char* path) {
    return path && *path;
}

bool WriteAndFlush(ZFile& f, const uint8_t* data, uint32_t length) {
    uint64_t off = 0;
    do { // an empty file still gets its one (empty) write
        uint64_t n = length - off < kChunk ? length - off : kChunk;
        if (!f.WriteData(data + off, int32_t(n))) return false;
        off += n;
    } while (off < length);
    return f.Flush();
}

// Creates a fresh temporary beside the target; empty name on failure.
bool CreateTemporary(ZFile& f, const char* path, uint32_t mode, ZString& tmpName) {
    for (int attempt = 0; attempt < kNameAttempts; attempt++) {
        ZString suffix;
        ZFileSystem::RandomSuffix(suffix, ".tmp-");
        if (suffix.IsEmpty()) return false;
        tmpName = ZString::FromCString(path);
        tmpName.Append(suffix);
        if (f.OpenWrite(tmpName.CStr(), kZFileCreateNew, mode)) return true;
    }
    return false;
}

void FlushFolderOf(const char* path) {
    ZString dir;
    ZPath::DirName(dir, ZString::FromCString(path));
    ZSysFsyncDir(dir.IsEmpty() ? "." : dir.CStr());
}

// The first of path.old, path.old.1 .. path.old.8 that is free after
// deleting it, else a random name.
bool PickSideName(const char* path, ZString& side) {
    for (int i = 0; i < kSideNames; i++) {
        side = ZString::FromCString(path);
        side.AppendCString(".old");
        if (i) {
            ZString n;
            n.Printf(".%d", i);
            side.Append(n);
        }
        ZSysUnlink(side.CStr());
        if (!ZFileSystem::Exists(side.CStr())) return true;
    }
    ZString suffix;
    ZFileSystem::RandomSuffix(suffix, ".old-");
    if (suffix.IsEmpty()) return false;
    side = ZString::FromCString(path);
    side.Append(suffix);
    return true;
}

bool ReplaceKeepingSide(const char* path, const ZString& tmp) {
    ZString side;
    if (!PickSideName(path, side)) return false;
    bool moved = ZSysRename(path, side.CStr());
    if (ZSysRename(tmp.CStr(), path)) {
        if (moved) ZSysUnlink(side.CStr());
        return true;
    }
    if (moved) ZSysRename(side.CStr(), path);
    return false;
}

} // namespace

namespace ZFileSystem {

bool Exists(const char* path) {
    ZFileStat st;
    return Usable(path) && ZSysLstat(path, &st);
}

bool IsDir(const char* path) {
    ZFileStat st;
    return Usable(path) && ZSysStat(path, &st) && st.isDir;
}

bool MakeDir(const char* path) {
    return Usable(path) && (ZSysMkdir(path) || IsDir(path));
}

bool MakeDirs(const char* path) {
    if (!Usable(path)) return false;
    if (IsDir(path)) return true;
    ZString partial = ZString::FromCString(path);
    char* text = partial.WritableBuffer(partial.Length());
    if (!text) return false;
    for (int32_t i = 1; i < partial.Length(); i++) {
        if (text[i] != '/') continue;
        text[i] = '\0';
        MakeDir(text); // an existing or unmakeable parent shows in the last step
        text[i] = '/';
    }
    return MakeDir(path);
}

bool RemoveDir(const char* path) {
    return Usable(path) && ZSysRmdir(path);
}

bool RemoveFile(const char* path) {
    return Usable(path) && ZSysUnlink(path);
}

void RandomSuffix(ZString& out, const char* prefix) {
    uint8_t random[16];
    out.Reset();
    if (!ZSysRandomBytes(random, sizeof random)) return;
    char digits[32];
    ZAscii::HexEncode(random, 16, digits);
    ZString text = ZString::FromCString(prefix ? prefix : ".tmp-");
    text.AppendData(digits, 32);
    out = text;
}

bool WriteAtomic(const char* path, const void* data, uint32_t length, bool keepSideFile) {
    if (!Usable(path) || (length && !data)) return false;
    int32_t mode = ZSysFileMode(path);
    ZFile f;
    ZString tmp;
    if (!CreateTemporary(f, path, mode >= 0 ? uint32_t(mode) : 0600u, tmp)) return false;
    bool written = WriteAndFlush(f, static_cast<const uint8_t*>(data), length);
    f.Close();
    bool replaced = written && (ZSysRename(tmp.CStr(), path) ||
                                (keepSideFile && Exists(path) && ReplaceKeepingSide(path, tmp)));
    if (!replaced) {
        ZSysUnlink(tmp.CStr());
        return false;
    }
    FlushFolderOf(path);
    return true;
}

bool WriteAtomicData(const ZString& path, const void* data, uint32_t length) {
    return WriteAtomic(path.CStr(), data, length, false);
}

bool WriteAtomicString(const ZString& path, const ZString& text) {
    return WriteAtomicData(path, text.CStr(), uint32_t(text.Length()));
}

ReadStatus ReadTextStatus(ZString& out, const ZString& path, uint64_t maxSize) {
    out.Reset();
    ZFile f;
    if (!f.OpenRead(path.CStr())) return Exists(path.CStr()) ? kReadFailed : kReadMissing;
    uint64_t size = f.Size();
    if (size == 0) return kReadEmpty;
    if (size > maxSize || size > 0x7FFFFFFEull) return kReadTooLarge;
    int32_t count = 0;
    ZBytes data = f.Read(int32_t(size), &count);
    if (count != int32_t(size)) return kReadFailed;
    const char* bytes = reinterpret_cast<const char*>(data.Data());
    const void* nul = memchr(bytes, 0, size_t(size));
    int32_t n = nul ? int32_t(static_cast<const char*>(nul) - bytes) : int32_t(size);
    out = ZString::FromData(bytes, n);
    return kReadOk;
}

void ReadText(ZString& out, const ZString& path, uint64_t maxSize) {
    ReadTextStatus(out, path, maxSize);
}

} // namespace ZFileSystem
