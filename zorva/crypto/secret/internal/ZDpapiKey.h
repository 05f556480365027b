// The per-user master key file of ZDpapi (internal).
#pragma once

#include "ZDpapi.h"

#include <cstdint>

namespace ZDpapiKey {

// Reads the 32-byte key, creating folder and key first when `create` is
// set and it does not exist yet. Anything but kKeyReady leaves no key.
ZDpapi::KeyState Read(bool create, uint8_t key[32]);
inline bool Load(bool create, uint8_t key[32]) {
    return Read(create, key) == ZDpapi::kKeyReady;
}
// Where the key file is (or would be); empty without a home folder.
void Path(ZString& out);

} // namespace ZDpapiKey
