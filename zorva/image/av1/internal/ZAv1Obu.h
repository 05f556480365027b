// OBU headers and their LEB128 sizes.
#pragma once

#include <cstdint>

struct ZAv1ObuHeader {
    uint8_t obu_type = 0;
    uint8_t obu_extension_flag = 0;
    uint8_t obu_has_size_field = 0;
    uint8_t temporal_id = 0;
    uint8_t spatial_id = 0;
    uint64_t obu_size = 0;    // without a size field: the rest of the buffer
    int32_t headerLength = 0; // bytes, the size field included
};

// Unsigned LEB128 of at most min(maxBytes, 10, length) bytes; the value must
// fit 64 bits. False when the bytes run out first.
bool ZAv1ReadLeb128(const uint8_t* data, int64_t length, uint64_t* value, int32_t* byteCount,
                    int32_t maxBytes);
// The forbidden bit must be 0; a size field is at most 8 bytes and at most
// 2^31 - 1; header plus payload must fit in `length`.
bool ZAv1ReadObuHeader(const uint8_t* data, int64_t length, ZAv1ObuHeader* header);
