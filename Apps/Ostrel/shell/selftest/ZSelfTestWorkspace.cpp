/*
 * Holds the path of the current self-test workspace and manages the folder's life. An empty path
 * means there is none; creation and removal both test that first, so repeating either is harmless.
 */
#include "ZSelfTestWorkspace.h"

#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZSelfTestSys.h"

namespace {

constexpr int32_t kMaxTag = 48;
constexpr int32_t kMaxPath = 1024;

ZString& Recorded() {
    // Built on first use, so it is ready however early a caller asks.
    static ZString path;
    return path;
}

bool NameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

ZString ZCreateSelfTestWorkspace(const char* tag) {
    if (Recorded().Length() > 0) return Recorded();
    ZString name;
    for (int32_t i = 0; tag != nullptr && tag[i] != 0 && i < kMaxTag; ++i)
        name.AppendChar(NameByte(tag[i]) ? tag[i] : '_');
    if (name.Length() == 0) name = ZString::FromCString("app");
    ZString suffix;
    // Tag "ostrel" in process 4321 gives "ostrel_selftest_4321_XXXXXX".
    ZString::Format(suffix, "_selftest_%d_XXXXXX", ZSysProcessId());
    name.Append(suffix);
    ZString temp, path;
    ZPath::TempDir(temp);
    ZPath::Join(path, temp, name);
    if (path.Length() >= kMaxPath || !ZSysMakeTempDir(path)) return ZString();
    if (!ZPath::SetDataDirOverride(path.CStr())) {
        ZFileSystem::RemoveDir(path.CStr());
        return ZString();
    }
    // Set last, so a failed creation leaves no record and can be retried.
    Recorded() = path;
    return path;
}

ZString ZGetSelfTestWorkspace() {
    return Recorded();
}

bool ZRemoveSelfTestWorkspace() {
    if (Recorded().Length() == 0) return true;
    // A copy is needed, because the next line empties the recorded string.
    ZString path = Recorded();
    Recorded().Clear();
    ZPath::SetDataDirOverride(nullptr);
    ZRemoveTree(path.CStr());
    return !ZFileSystem::Exists(path.CStr());
}
