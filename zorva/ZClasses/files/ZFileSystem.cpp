/*
 * Checks, creates, removes, reads and replaces files by path, keeping no state between calls. Null
 * and empty paths are turned away before a system call. Replacing goes through WriteAtomic, which
 * the two shorter forms end in, and reading through ReadBytesStatus, which ReadTextStatus and
 * ReadText build on. The readers clear their output first, so a failure leaves it empty.
 */
#include "ZFileSystem.h"

#include "ZAscii.h"
#include "ZAtomicFileWriter.h"
#include "ZFile.h"
#include "ZSysFile.h"
#include "ZSysRandom.h"

#include <cstring>

namespace {

bool Usable(const char* path) {
    return path && *path;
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
    // Trying to create first and testing afterwards also gives true when another process makes the
    // folder in between.
    return Usable(path) && (ZSysMkdir(path) || IsDir(path));
}

bool MakeDirs(const char* path) {
    if (!Usable(path)) return false;
    if (IsDir(path)) return true;
    ZString partial = ZString::FromCString(path);
    char* text = partial.WritableBuffer(partial.Length());
    if (!text) return false;
    // Starting at 1 keeps the leading slash from being cut to an empty path: for "/a/b/c" the loop
    // makes "/a" and "/a/b", and the last line makes the rest.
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
    ZAtomicFileWriter writer;
    return writer.Begin(path, keepSideFile) && writer.Write(data, length) && writer.Commit(nullptr);
}

bool WriteAtomicData(const ZString& path, const void* data, uint32_t length) {
    return WriteAtomic(path.CStr(), data, length, false);
}

bool WriteAtomicString(const ZString& path, const ZString& text) {
    return WriteAtomicData(path, text.CStr(), uint32_t(text.Length()));
}

ReadStatus ReadBytesStatus(ZBytes& out, const ZString& path, uint64_t maxSize) {
    out = ZBytes();
    ZFile f;
    // A path that exists but cannot be opened counts as a failed read, not as a missing file.
    if (!f.OpenRead(path.CStr())) return Exists(path.CStr()) ? kReadFailed : kReadMissing;
    uint64_t size = f.Size();
    if (size == 0) return kReadEmpty;
    // The second limit keeps the size within int32_t for the cast below, whatever maxSize says.
    if (size > maxSize || size > 0x7FFFFFFEull) return kReadTooLarge;
    int32_t count = 0;
    ZBytes data = f.Read(int32_t(size), &count);
    if (count != int32_t(size)) return kReadFailed;
    out = data;
    return kReadOk;
}

ReadStatus ReadTextStatus(ZString& out, const ZString& path, uint64_t maxSize) {
    out.Reset();
    ZBytes data;
    ReadStatus status = ReadBytesStatus(data, path, maxSize);
    if (status != kReadOk) return status;
    const char* bytes = reinterpret_cast<const char*>(data.Data());
    const void* nul = memchr(bytes, 0, size_t(data.Size()));
    // For the bytes "ab", NUL, "cd" n is 2; a file starting with NUL gives empty text with
    // kReadOk.
    int32_t n = nul ? int32_t(static_cast<const char*>(nul) - bytes) : int32_t(data.Size());
    out = ZString::FromData(bytes, n);
    return kReadOk;
}

void ReadText(ZString& out, const ZString& path, uint64_t maxSize) {
    ReadTextStatus(out, path, maxSize);
}

} // namespace ZFileSystem
