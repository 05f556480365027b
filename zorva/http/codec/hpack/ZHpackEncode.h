// HPACK encoding (RFC 7541): header fields into a header block. The
// encoder never Huffman-codes and never uses the never-indexed form.
#pragma once

#include "ZBytes.h"
#include "ZHpackTable.h"
#include "ZHttp2Header.h"

#include <cstdint>

// Integer with an N-bit prefix (section 5.1); the first octet carries
// `pattern` in its bits above the prefix. Octets written, 0 when they do not
// fit or the prefix is outside 1..8.
uint32_t ZHpackEncodeInteger(uint8_t pattern, uint32_t prefixBits, uint64_t value, uint8_t* buffer,
                             uint32_t capacity);

// Where an encoder writes: `length` octets of `capacity` are in use.
struct ZHpackOut {
    uint8_t* buffer;
    uint32_t capacity;
    uint32_t length;
};

// A string literal (section 5.2) with the H bit clear and the raw octets;
// false when it does not fit (the length is then unchanged).
bool ZHpackEncodeString(const ZString& text, ZHpackOut* out);

// When a size update is owed, writes one or two (the smallest maximum since
// the last update, when below the maximum, then the maximum) and clears the
// debt. Nothing owed: true, nothing written. False when the buffer is too
// small (nothing advanced).
bool ZHpackEncodeSizeUpdate(ZHpackTable* table, uint8_t* buffer, uint32_t capacity,
                            uint32_t* length);

// Appends one field: indexed when the static or dynamic table holds it
// exactly, else a literal (with incremental indexing when mayIndex) on the
// best name index. False only when it does not fit: the length and the table
// are then unchanged. When the ring cannot grow, a field that may be indexed
// goes out without indexing, so the table never differs from the peer's.
bool ZHpackEncodeHeader(ZHpackTable* table, const ZString& name, const ZString& value,
                        bool mayIndex, uint8_t* buffer, uint32_t capacity, uint32_t* length);

// The session's rule: every field may be indexed except sensitive ones and
// "authorization", "proxy-authorization", "cookie" and "set-cookie".
bool ZHpackMayIndex(const ZHttp2Header& header);

// A whole header block: a size update owed, then every field with a name
// under the session's indexing rule (fields without a name are skipped).
// Fails up front when the worst-case encoding exceeds maxLength or memory
// runs out: out is then empty and the table exactly as before, so no later
// block refers to entries the peer never saw.
bool ZHpackEncodeBlock(ZHpackTable* table, const ZHttp2Header* headers, uint32_t count, ZBytes* out,
                       uint32_t maxLength = uint32_t(ZBytesMaxSize));
