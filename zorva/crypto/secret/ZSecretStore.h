// Small secrets (account passwords) kept one per file, sealed for the
// current user with ZDpapi. The caller chooses the paths.
#pragma once

#include "ZString.h"

namespace ZSecretStore {

constexpr int32_t kMaxText = 65536;
constexpr int32_t kMaxFile = 0x11000;

// Seals 1 to 65536 bytes of text (up to its NUL) into `path`, through
// path + ".tmp" and a rename, so the former file stays whole until the
// new one is complete. No temporary file is left behind.
bool Save(const char* path, const char* text);
// Reads a secret back; `out` changes only on success. A file that fails to
// open (another user, another key, damage) reads as no secret.
bool Load(const char* path, ZString& out);
// True when the file is gone afterwards (a missing file counts).
bool Remove(const char* path);
bool IsAvailable();

} // namespace ZSecretStore
