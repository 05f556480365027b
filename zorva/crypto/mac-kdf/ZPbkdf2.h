// PBKDF2 with HMAC over a 64-byte-block hash (RFC 8018, section 5.2).
#pragma once

#include "ZHashType.h"

#include <cstdint>

namespace ZPbkdf2 {

constexpr int32_t kMaxLength = 1 << 24; // bound of output, salt and iteration count

// Derives outLength bytes. `hashLength` must be the type's digest length.
// False without writing for a null `out` or outLength outside 1..2^24; false
// with `out` zero-filled for any other bad argument. The salt may lie inside
// the output.
bool Derive(ZHashType type, int32_t hashLength, const void* password, int32_t passwordLength,
            const void* salt, int32_t saltLength, int32_t iterations, uint8_t* out,
            int32_t outLength);

// Derive with HMAC-SHA-256.
bool Sha256(const void* password, int32_t passwordLength, const void* salt, int32_t saltLength,
            int32_t iterations, uint8_t* out, int32_t outLength);

} // namespace ZPbkdf2
