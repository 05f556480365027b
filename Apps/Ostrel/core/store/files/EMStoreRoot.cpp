// Choosing and preparing the data root.
#include "EMStoreRoot.h"
#include "EMStoreBlock.h"
#include "EMStoreIo.h"
#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZSysOwner.h"

namespace {

ZString Text(const char* s) {
    return ZString::FromCString(s);
}

// A folder of this user alone in the shared temporary folder: made 0700,
// and refused when someone else made it first or it is a link.
bool PrivateTempBase(ZString& out) {
    ZString temp, name;
    ZPath::TempDir(temp);
    ZString::Format(name, "ostrel-%u", ZSysUserId());
    ZPath::Join(out, temp, name);
    ZFileSystem::MakeDir(out.CStr());
    return ZSysDirPrivateToUser(out.CStr());
}

} // namespace

bool EMDefaultDataRoot(ZString& out) {
    ZString base;
    ZPath::LocalDataDir(base);
    if (base.IsEmpty() || !ZFileSystem::MakeDirs(base.CStr())) {
        if (!PrivateTempBase(base)) return false;
    }
    ZPath::Join(out, base, Text("BrenlowMail"));
    return true;
}

bool EMPrepareDataRoot(const ZString& root, EMStoreFolders& folders) {
    if (root.IsEmpty()) return false;
    ZPath::Join(folders.eml, root, Text("eml"));
    ZPath::Join(folders.attachments, root, Text("attachments"));
    ZPath::Join(folders.secrets, root, Text("secrets"));
    ZPath::Join(folders.exports, root, Text("exports"));
    bool ok = ZFileSystem::MakeDir(root.CStr());
    ok = ZFileSystem::MakeDir(folders.eml.CStr()) && ok;
    ok = ZFileSystem::MakeDir(folders.attachments.CStr()) && ok;
    ZFileSystem::MakeDir(folders.exports.CStr());
    return ZFileSystem::MakeDir(folders.secrets.CStr()) && ok;
}
