// Small secrets (account passwords) kept one per file, sealed for the
// current user with ZDpapi. The caller chooses the paths.
#pragma once

#include "ZString.h"

namespace ZSecretStore {

constexpr int32_t kMaxText = 65536;
constexpr int32_t kMaxFile = 0x11000;
// Save writes path + this first; a process killed in between leaves it.
constexpr char kTemporarySuffix[] = ".tmp";

// Seals 1 to 65536 bytes of text (up to its NUL) into `path`, through
// path + ".tmp" and a rename, so the former file stays whole until the
// new one is complete. No temporary file is left behind.
bool Save(const char* path, const char* text);
// Reads a secret back; `out` changes only on success. A file that fails to
// open (another user, another key, damage) reads as no secret.
bool Load(const char* path, ZString& out);

// Why Load read no secret.
enum LoadStatus : int32_t {
    kLoaded,
    kNoFile,      // nothing was ever saved there
    kFileDamaged, // unreadable, of the wrong size, or not a sealed secret
    kKeyMissing,  // the user's key file is gone
    kKeyUnsafe,   // the key file or its folder is open to other users
    kKeyDamaged,  // the key file is unreadable or of the wrong size
    kWrongKey,    // the key does not open it: the key was replaced, or the file damaged
};
// Load, telling why nothing was read; the file is never changed.
LoadStatus LoadChecked(const char* path, ZString& out);
// Where the key that seals the secrets is kept, for messages to the user.
void KeyFilePath(ZString& out);
// True when the file is gone afterwards (a missing file counts).
bool Remove(const char* path);
bool IsAvailable();

} // namespace ZSecretStore
