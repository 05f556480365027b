// Checksums over byte ranges. Each returns the updated value, so chaining
// calls over consecutive pieces equals one call over the whole. Null data
// or a length <= 0 returns the running value unchanged.
#pragma once

#include <cstdint>

// CRC-32 of gzip and PNG (reflected polynomial 0xEDB88320); the inversions
// happen inside the call, so the start value is 0.
uint32_t ZCrc32Update(const void* data, int32_t length, uint32_t crc);
inline uint32_t ZCrc32(const void* data, int32_t length, uint32_t crc) {
    return ZCrc32Update(data, length, crc);
}

// Adler-32 of zlib streams (RFC 1950); the start value is 1.
uint32_t ZAdler32(const void* data, int32_t length, uint32_t adler);
inline uint32_t ZAdler32Update(const void* data, int32_t length, uint32_t adler) {
    return ZAdler32(data, length, adler);
}

// 32-bit FNV-1a: 0x811c9dc5 for no bytes; 0 for a negative length or null
// data with a positive length.
uint32_t ZFnv1a32(const void* data, int32_t length);
