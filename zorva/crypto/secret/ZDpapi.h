// Data protection for the current user. On this platform a secret is sealed
// with AES-256-GCM under a per-user 32-byte master key kept in
// $XDG_DATA_HOME/Brenlow/.keys/master.key ($HOME/.local/share when unset):
// folder 0700, file 0600, both checked for owner and mode on every use, the
// key made from the kernel's generator on first use.
//
// Blob: "ZDPB", version 1, 12-byte random nonce, ciphertext, 16-byte tag;
// the magic and version are authenticated too.
#pragma once

#include "ZBytes.h"
#include "ZString.h"

#include <cstdint>

namespace ZDpapi {

constexpr int32_t kOverhead = 4 + 1 + 12 + 16;

// Seals `data` (1 byte or more). The description is accepted for callers'
// sake; nothing on this platform reads it back, so it is not stored.
bool Protect(const uint8_t* data, int32_t length, const char* description, ZBytes* out);
// Opens a blob of ours. False (out untouched) for anything else: another
// user's or another key's blob, damage, a missing or unsafe key file.
bool Unprotect(const uint8_t* blob, int32_t length, ZBytes* out);
// True when the bytes have the form of a blob (magic, version, room for
// the nonce, one byte and the tag); whether they open is another matter.
bool IsSealedForm(const uint8_t* blob, int32_t length);

// Why the key can or cannot be had.
enum KeyState : int32_t {
    kKeyReady,
    kKeyMissing, // no key file (or no home folder to keep one in)
    kKeyUnsafe,  // the file or its folder is not private to the user
    kKeyDamaged, // the file is unreadable or not 32 bytes long
};
// The key's state now; never creates it.
KeyState CheckKey();
// The key file's path (empty when there is no home folder).
void KeyFilePath(ZString& out);

} // namespace ZDpapi
