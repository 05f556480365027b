// The per-user master key file of ZDpapi (internal).
#pragma once

#include <cstdint>

namespace ZDpapiKey {

// Reads the 32-byte key, creating folder and key first when `create` is
// set and it does not exist yet. False when it is missing, has the wrong
// size, or its file or folder is not private to the user.
bool Load(bool create, uint8_t key[32]);

} // namespace ZDpapiKey
