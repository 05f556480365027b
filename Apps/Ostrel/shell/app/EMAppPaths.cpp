/*
 * Decides whether a path lies in a folder, first by its text and then by what it resolves to on
 * disk. Both sides are normalised before they are compared, so the kind of slash and trailing
 * slashes make no difference.
 */
#include "EMAppPaths.h"

#include <cstring>

#include "ZSysRealPath.h"

namespace {

// Looks for ".." only as a whole step: "a/../b" is caught, "a..b" is not.
bool HasParentStep(const ZString& p) {
    return p.Compare("..") == 0 || p.Find("../") == 0 || p.Find("/../") >= 0 ||
           (p.Length() >= 3 && p.EndsWith(ZStringView{"/..", 3}));
}

bool HasControlByte(const char* path) {
    for (const char* c = path; *c != 0; ++c) {
        // Where char is signed, the cast keeps UTF-8 bytes from 0x80 up from turning negative and
        // counting as below 0x20.
        if (uint8_t(*c) < 0x20 || uint8_t(*c) == 0x7F) return true;
    }
    return false;
}

} // namespace

ZString EMBridge::NormalizePathForCompare(const char* path) {
    ZString out = ZString::FromCString(path);
    out.ReplaceChar('\\', '/');
    int32_t length = out.Length();
    while (length > 1 && out.CharAt(length - 1) == '/')
        --length;
    if (length != out.Length()) out.Left(out, length);
    return out;
}

bool EMBridge::IsPathInsideDir(const char* path, const char* dir) {
    if (path == nullptr || dir == nullptr || path[0] == 0 || dir[0] == 0) return false;
    ZString p = NormalizePathForCompare(path);
    if (HasParentStep(p) || HasControlByte(path)) return false;
    ZString d = NormalizePathForCompare(dir);
    if (p.Equals(d)) return true;
    // The byte after the prefix must be a slash: for the folder "/data/mail", the path
    // "/data/mail2/x" has '2' at index 10 and is outside.
    return d.Length() < p.Length() && strncmp(p.CStr(), d.CStr(), size_t(d.Length())) == 0 &&
           p.CharAt(d.Length()) == '/';
}

bool EMBridge::IsRealPathInsideDir(const char* path, const char* dir) {
    if (!IsPathInsideDir(path, dir)) return false;
    ZString realPath, realDir;
    if (!ZSysRealPath(path, realPath) || !ZSysRealPath(dir, realDir)) return false;
    return IsPathInsideDir(realPath.CStr(), realDir.CStr());
}
