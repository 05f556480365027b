/*
 * Builds folder paths from environment variables and splits or joins path text without checking
 * that anything exists. A non-empty g_override takes the place of both data folders, so
 * SetDataDirOverride affects only the calls made after it. Splitting and joining share
 * IsSeparator, which accepts both slashes.
 */
#include "ZPath.h"

#include "ZSysEnv.h"
#include "ZSysFileInfo.h"

#include <cstring>

namespace {

// Written only by the self-test while it switches workspaces, on the thread
// that then uses the paths.
char g_override[ZPath::kMaxOverride + 1];

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

int32_t LastSeparator(const ZString& path) {
    for (int32_t i = path.Length() - 1; i >= 0; i--)
        if (IsSeparator(path.CStr()[i])) return i;
    return -1;
}

void WithSlash(ZString& out) {
    if (out.Length() && !IsSeparator(out.CStr()[out.Length() - 1])) out.AppendChar('/');
}

// $VAR when set and absolute, else $HOME + fallback.
void XdgFolder(ZString& out, const char* var, const char* fallback) {
    const char* value = ZSysGetEnv(var);
    if (value && value[0] == '/') {
        out = ZString::FromCString(value);
    } else {
        const char* home = ZSysGetEnv("HOME");
        // With HOME at "/home/a" and the fallback ".config" the result is "/home/a/.config/";
        // without HOME it is "/.config/".
        out = ZString::FromCString(home && *home ? home : "/");
        WithSlash(out);
        out.AppendCString(fallback);
    }
    WithSlash(out);
}

} // namespace

namespace ZPath {

bool SetDataDirOverride(const char* path) {
    if (!path || !*path) {
        g_override[0] = '\0';
        return true;
    }
    size_t n = strlen(path);
    // 1023 bytes plus the NUL just fill the buffer; testing before the copy leaves the old
    // override whole on a refusal.
    if (n > size_t(kMaxOverride)) return false;
    memcpy(g_override, path, n + 1);
    return true;
}

void DataDir(ZString& out) {
    if (g_override[0])
        out = ZString::FromCString(g_override);
    else
        XdgFolder(out, "XDG_CONFIG_HOME", ".config");
}

void LocalDataDir(ZString& out) {
    if (g_override[0])
        out = ZString::FromCString(g_override);
    else
        XdgFolder(out, "XDG_DATA_HOME", ".local/share");
}

void TempDir(ZString& out) {
    const char* tmp = ZSysGetEnv("TMPDIR");
    out = ZString::FromCString(tmp && tmp[0] == '/' ? tmp : "/tmp");
    WithSlash(out);
}

void ExePath(ZString& out) {
    char buf[4096];
    int32_t n = ZSysExePath(buf, sizeof buf);
    out = n > 0 ? ZString::FromData(buf, n) : ZString();
}

void ExeDir(ZString& out) {
    ZString exe;
    ExePath(exe);
    DirName(out, exe);
}

void BaseName(ZString& out, const ZString& path) {
    int32_t cut = LastSeparator(path);
    if (cut < 0)
        out = path;
    else
        path.Mid(out, cut + 1);
}

// For "/a/b" the cut is at 2, giving "/a/" here and "b" from BaseName, so the two parts add up to
// the path again.
void DirName(ZString& out, const ZString& path) {
    int32_t cut = LastSeparator(path);
    if (cut < 0)
        out.Reset();
    else
        path.Left(out, cut + 1);
}

bool IsAbsolute(const ZString& path) {
    const char* p = path.CStr();
    if (IsSeparator(p[0])) return true;
    bool letter = (p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z');
    // Each test runs only if the one before held, so a short text such as "C" is not read past its
    // NUL; "C:x" is not absolute.
    return letter && p[1] == ':' && IsSeparator(p[2]);
}

void Join(ZString& out, const ZString& base, const ZString& relative) {
    if (relative.IsEmpty()) {
        out = base;
        return;
    }
    if (IsAbsolute(relative) || base.IsEmpty()) {
        out = relative;
        return;
    }
    // Built in a separate string, so out can be the same object as base or relative.
    ZString joined = base;
    if (!IsSeparator(base.CStr()[base.Length() - 1])) joined.AppendChar('/');
    joined.Append(relative);
    out = joined;
}

} // namespace ZPath
