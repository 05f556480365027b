/*
 * Creates and removes the self-test's folder, keeping its path in the process-wide record reached
 * through the get and set calls. Creation records the path only after the data root points there;
 * removal undoes both before deleting files.
 */
#include "EMSelfTestFolder.h"

#include "EMSelfTestSys.h"
#include "ZFileSystem.h"
#include "ZPath.h"

namespace {

constexpr int32_t kMaxTag = 48;
constexpr int32_t kMaxPath = 1024;

bool NameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

ZString ZCreateSelfTestWorkspace(const char* tag) {
    ZString recorded = ZGetSelfTestWorkspace();
    // A repeated call returns the existing folder whatever its tag.
    if (recorded.Length() > 0) return recorded;
    ZString name;
    for (int32_t i = 0; tag != nullptr && tag[i] != 0 && i < kMaxTag; ++i)
        name.AppendChar(NameByte(tag[i]) ? tag[i] : '_');
    if (name.Length() == 0) name = ZString::FromCString("app");
    ZString suffix;
    ZString::Format(suffix, "_selftest_%d_XXXXXX", ZSysProcessId());
    name.Append(suffix);
    ZString temp, path;
    ZPath::TempDir(temp);
    ZPath::Join(path, temp, name);
    // The system call replaces the XXXXXX in path itself, so path is the real folder from here on.
    if (path.Length() >= kMaxPath || !ZSysMakeTempDir(path)) return ZString();
    if (!ZPath::SetDataDirOverride(path.CStr())) {
        // Nothing is recorded yet, so the new folder must be removed here.
        ZFileSystem::RemoveDir(path.CStr());
        return ZString();
    }
    ZSetSelfTestWorkspace(path.CStr());
    return path;
}

bool ZRemoveSelfTestWorkspace() {
    ZString path = ZGetSelfTestWorkspace();
    if (path.Length() == 0) return true;
    ZSetSelfTestWorkspace(nullptr);
    ZPath::SetDataDirOverride(nullptr);
    ZRemoveTree(path.CStr());
    return !ZFileSystem::Exists(path.CStr());
}
