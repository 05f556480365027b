/*
 * Parses what precedes an OBU's payload: the header byte, an optional extension byte and an
 * optional LEB128 size. ZAv1ReadObuHeader uses ZAv1ReadLeb128 for the size, and both return false
 * on malformed or cut-off input. After success, headerLength plus obu_size is at most length.
 */
#include "ZAv1Obu.h"

bool ZAv1ReadLeb128(const uint8_t* data, int64_t length, uint64_t* value, int32_t* byteCount,
                    int32_t maxBytes) {
    *value = 0;
    *byteCount = 0;
    if (!data || length <= 0) return false;
    int64_t limit = maxBytes < 10 ? maxBytes : 10;
    if (limit > length) limit = length;
    uint64_t result = 0;
    for (int32_t i = 0; i < limit; i++) {
        uint8_t byte = data[i];
        // The tenth byte carries bit 63 only.
        if (i == 9 && (byte & 0x7f) > 1) return false;
        // Seven bits per byte, lowest first: E5 8E 26 gives 101 + 14 * 128 + 38 * 16384 = 624485.
        result |= uint64_t(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80)) {
            *value = result;
            *byteCount = i + 1;
            return true;
        }
    }
    // The limit was reached with the continuation bit still set.
    return false;
}

bool ZAv1ReadObuHeader(const uint8_t* data, int64_t length, ZAv1ObuHeader* header) {
    *header = ZAv1ObuHeader();
    if (!data || length < 1 || (data[0] & 0x80)) return false;
    header->obu_type = (data[0] >> 3) & 15;
    header->obu_extension_flag = (data[0] >> 2) & 1;
    header->obu_has_size_field = (data[0] >> 1) & 1;
    int64_t at = 1;
    if (header->obu_extension_flag) {
        if (length < 2) return false;
        header->temporal_id = data[1] >> 5;
        header->spatial_id = (data[1] >> 3) & 3;
        at = 2;
    }
    // Without a size field the payload is everything that remains.
    if (!header->obu_has_size_field) {
        header->obu_size = uint64_t(length - at);
        header->headerLength = int32_t(at);
        return true;
    }
    uint64_t size = 0;
    int32_t count = 0;
    if (!ZAv1ReadLeb128(data + at, length - at, &size, &count, 8)) return false;
    at += count;
    if (size > 0x7fffffff || size > uint64_t(length - at)) return false;
    header->obu_size = size;
    header->headerLength = int32_t(at);
    return true;
}
