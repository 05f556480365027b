/*
 * Locates and reads the local override: OverrideFolder turns a name into a folder path, and
 * ReadOverride treats the empty path of a refused name as no override.
 */
#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZUpdater.h"

void ZUpdater::OverrideFolder(ZString& out, const char* name) {
    out.Clear();
    if (!name || !name[0]) return;
    for (const char* p = name; *p; ++p) {
        uint8_t c = uint8_t(*p);
        // Separators and ":" are refused so that the name stays a single path component.
        if (c < 0x20 || c == '/' || c == ':' || c == '\\' || c == 0x7F) return;
    }
    ZString nameText = ZString::FromCString(name);
    if (nameText.Compare(".") == 0 || nameText.Compare("..") == 0) return;
    ZString base;
    // The data folder is preferred, then the program's folder, then the current one.
    ZPath::DataDir(base);
    if (base.IsEmpty()) ZPath::ExeDir(base);
    if (base.IsEmpty()) base.AssignCString(".");
    ZPath::Join(out, base, nameText);
}

void ZUpdater::ReadOverride(ZString& out, const ZString& folder) {
    out.Clear();
    if (folder.IsEmpty()) return;
    ZString path;
    ZPath::Join(path, folder, ZString::FromCString(kOverrideFile));
    ZFileSystem::ReadText(out, path, uint64_t(kMaxReply));
}
