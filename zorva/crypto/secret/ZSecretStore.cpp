/*
 * Stores one short text per file, sealed through ZDpapi, and reads it back with a reason when that
 * fails. Save seals the text, writes the blob to a temporary file and renames it over the target.
 * LoadChecked bounds the file size, unseals the blob and hands the plain bytes to TakeText; only
 * if unsealing fails does it ask for the state of the key. Plain bytes are wiped on the way out of
 * loading.
 */
#include "ZSecretStore.h"
#include "ZAlloc.h"
#include "ZDpapi.h"
#include "ZFile.h"
#include "ZFileSystem.h"
#include "ZSecureZero.h"

#include <cstring>

namespace ZSecretStore {

bool Save(const char* path, const char* text) {
    if (!path || !path[0] || !text) return false;
    // Looking one byte past the limit tells a text of exactly 65536 bytes, which passes, from a
    // longer one, which gives 65537, without scanning further.
    size_t length = strnlen(text, kMaxText + 1);
    if (length < 1 || length > kMaxText) return false;
    ZBytes blob;
    if (!ZDpapi::Protect(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(length),
                         "Zorva secret", &blob)) {
        return false;
    }
    ZString temp = ZString::FromCString(path);
    temp.AppendCString(kTemporarySuffix);
    ZFile file;
    if (!file.OpenWrite(temp.CStr(), kZFileCreateAlways, 0600)) return false;
    int32_t written = 0;
    // The data is flushed before the rename, so the target name is not switched to a blob whose
    // write or flush failed.
    bool ok = file.Write(blob, &written) && written == blob.Size() && file.Flush();
    file.Close();
    ok = ok && ZFile::Rename(temp.CStr(), path);
    if (!ok) ZFileSystem::RemoveFile(temp.CStr());
    return ok;
}

namespace {

LoadStatus FromKeyState(ZDpapi::KeyState state) {
    switch (state) {
    case ZDpapi::kKeyMissing:
        return kKeyMissing;
    case ZDpapi::kKeyUnsafe:
        return kKeyUnsafe;
    case ZDpapi::kKeyDamaged:
        return kKeyDamaged;
    // Reached with kKeyReady: the key itself is fine, yet the blob did not open with it.
    default:
        return kWrongKey;
    }
}

// A blob of the sealed form that does not open: the key tells why.
LoadStatus WhyNotOpened(const ZBytes& blob) {
    // Bytes that are not in the sealed form are the file's own fault, so the key is not consulted.
    if (!ZDpapi::IsSealedForm(blob.Data(), blob.Size())) return kFileDamaged;
    return FromKeyState(ZDpapi::CheckKey());
}

// The opened text into out, through a heap copy that is wiped; false (out
// unchanged) for an empty or too long text or one holding a NUL.
bool TakeText(const ZBytes& plain, ZString& out) {
    int32_t n = plain.Size();
    if (n < 1 || n > kMaxText || memchr(plain.Data(), 0, static_cast<size_t>(n))) return false;
    auto* copy = static_cast<char*>(ZMalloc(static_cast<uint64_t>(n) + 1));
    if (!copy) return false;
    memcpy(copy, plain.Data(), static_cast<size_t>(n));
    copy[n] = '\0';
    ZString text = ZString::FromCString(copy);
    ZSecureZero(copy, static_cast<uint64_t>(n) + 1);
    ZFree(copy);
    // FromCString takes no length, so comparing lengths catches a string that did not receive all
    // n bytes.
    if (text.Length() != n) return false;
    out = text;
    return true;
}

} // namespace

LoadStatus LoadChecked(const char* path, ZString& out) {
    if (!path || !path[0]) return kNoFile;
    ZFile file;
    if (!file.OpenRead(path)) return ZFileSystem::Exists(path) ? kFileDamaged : kNoFile;
    uint64_t size = file.Size();
    // Checked before the cast to int32_t below. kMaxFile is 69632, which leaves 4096 bytes above
    // the longest text for what sealing adds.
    if (size < 1 || size > static_cast<uint64_t>(kMaxFile)) return kFileDamaged;
    int32_t count = 0;
    ZBytes blob = file.Read(static_cast<int32_t>(size), &count);
    file.Close();
    if (count != static_cast<int32_t>(size)) return kFileDamaged;
    ZBytes plain;
    if (!ZDpapi::Unprotect(blob.Data(), blob.Size(), &plain)) return WhyNotOpened(blob);
    bool ok = TakeText(plain, out);
    // Wiped whether or not TakeText accepted the text.
    plain.ZeroFill();
    return ok ? kLoaded : kFileDamaged;
}

bool Load(const char* path, ZString& out) {
    return LoadChecked(path, out) == kLoaded;
}

void KeyFilePath(ZString& out) {
    ZDpapi::KeyFilePath(out);
}

bool Remove(const char* path) {
    if (!path || !path[0]) return false;
    if (!ZFileSystem::Exists(path)) return true;
    return ZFileSystem::RemoveFile(path);
}

bool IsAvailable() {
    return true;
}

} // namespace ZSecretStore
