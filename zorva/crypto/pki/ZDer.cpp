/*
 * Reads DER elements from a bounded buffer without copying or allocating, accepting only definite
 * lengths in their shortest form. ReadHeader does the checking, and the other functions build on
 * its promise that the content lies wholly within the available bytes. Failure is reported as -1
 * or false.
 */
#include "ZDer.h"

#include <cstring>

namespace ZDer {

int32_t ReadHeader(const uint8_t* data, int32_t available, uint8_t* tag, int32_t* length) {
    if (!data || !tag || !length || available < 2) return -1;
    // Low bits of 11111 announce a tag number that continues in further bytes, which is not
    // supported.
    if ((data[0] & 0x1F) == 0x1F) return -1;
    uint8_t first = data[1];
    if (first < 0x80) {
        if (first > available - 2) return -1;
        *tag = data[0];
        *length = first;
        return 2;
    }
    int32_t count = first & 0x7F;
    // A count of 0 is the indefinite form, which DER forbids.
    if (count == 0 || count > 4) return -1;
    // The count is checked first so that data[2] exists; a leading zero there means the length was
    // not written in its shortest form.
    if (available - 2 < count || data[2] == 0x00) return -1;
    uint32_t value = 0;
    for (int32_t i = 0; i < count; i++) {
        value = (value << 8) | data[2 + i];
        // Testing inside the loop keeps the value below 2^31, so the cast to a signed type cannot
        // turn negative.
        if (value >= 0x80000000u) return -1;
    }
    int32_t header = 2 + count;
    // Lengths below 128 must use the one-byte form. For example, 82 01 00 is a length of 256 with
    // a 4-byte header.
    if (value < 128 || static_cast<int32_t>(value) > available - header) return -1;
    *tag = data[0];
    *length = static_cast<int32_t>(value);
    return header;
}

bool Next(const uint8_t** cursor, const uint8_t* end, uint8_t* tag, const uint8_t** content,
          int32_t* length) {
    // An exhausted range and a malformed element both return false; the cursor moves only on
    // success, so comparing it with end tells them apart.
    if (!cursor || !*cursor || !end || !content || end <= *cursor) return false;
    int64_t available = end - *cursor;
    if (available > 0x7fffffff) available = 0x7fffffff;
    int32_t header = ReadHeader(*cursor, static_cast<int32_t>(available), tag, length);
    if (header < 0) return false;
    *content = *cursor + header;
    *cursor = *content + *length;
    return true;
}

bool IsOid(const uint8_t* data, int32_t available, const uint8_t* oid, int32_t oidLength,
           int32_t* consumed) {
    if (!data || available < 2 || !oid || oidLength <= 0) return false;
    uint8_t tag;
    int32_t length;
    int32_t header = ReadHeader(data, available, &tag, &length);
    if (header < 0 || tag != kOid || length != oidLength) return false;
    if (memcmp(data + header, oid, oidLength) != 0) return false;
    // The total size, header included, lets the caller step over the OID; it is left unset on a
    // mismatch.
    if (consumed) *consumed = header + length;
    return true;
}

int32_t ReadUnsignedInteger(const uint8_t* data, int32_t available, uint8_t* out, int32_t capacity,
                            int32_t* length) {
    if (!out || !length) return -1;
    uint8_t tag;
    int32_t contentLength;
    int32_t header = ReadHeader(data, available, &tag, &contentLength);
    if (header < 0 || tag != kInteger || contentLength < 1) return -1;
    const uint8_t* content = data + header;
    int32_t n = contentLength;
    // Drops the zero byte that keeps a large value positive: 02 02 00 80 yields the single byte 80
    // and returns 4. A lone 00 is kept, so zero has length 1.
    if (n >= 2 && content[0] == 0x00) {
        content++;
        n--;
    }
    if (n > capacity) return -1;
    memcpy(out, content, n);
    *length = n;
    return header + contentLength;
}

} // namespace ZDer
