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

#include <cstdint>

namespace ZDpapi {

constexpr int32_t kOverhead = 4 + 1 + 12 + 16;

// Seals `data` (1 byte or more). The description is accepted for callers'
// sake; nothing on this platform reads it back, so it is not stored.
bool Protect(const uint8_t* data, int32_t length, const char* description, ZBytes* out);
// Opens a blob of ours. False (out untouched) for anything else: another
// user's or another key's blob, damage, a missing or unsafe key file.
bool Unprotect(const uint8_t* blob, int32_t length, ZBytes* out);

} // namespace ZDpapi
