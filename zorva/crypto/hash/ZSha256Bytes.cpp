/*
 * Turns a byte buffer into a fresh 32-byte digest buffer, returning an empty one if that cannot be
 * made, and wipes the stack copy.
 */
#include "ZBytes.h"
#include "ZSecureZero.h"
#include "ZSha256.h"

#include <cstring>

ZBytes ZSha256::HashBytes(const ZBytes& input) {
    ZBytes result = ZBytes::Zeroed(32);
    if (result.Size() != 32) return ZBytes();
    uint8_t digest[32];
    HashWithIv(input.Data(), static_cast<uint64_t>(input.Size()), digest, kInitialState);
    memcpy(result.WritableData(), digest, 32);
    ZSecureZero(digest, sizeof digest);
    return result;
}
