// HPACK decoding (RFC 7541): a received header block into header fields,
// each checked against the HTTP/2 field rules.
#pragma once

#include "ZHpackTable.h"
#include "ZHttp2Header.h"

#include <cstdint>

constexpr uint32_t kZHpackMaxStringLength = 0x100000; // 1 MiB

// Decodes a whole block into at most `capacity` fields. Any error fails the
// whole block: a bad index, a size update after a field or above the table's
// limit, a bad integer or string, a field that breaks the rules, more fields
// than capacity, or memory running out (also for a table insertion, which
// would otherwise leave the table behind the peer's). The table keeps the
// insertions made before a failure; the session treats failure as fatal.
bool ZHpackDecodeBlock(ZHpackTable* table, const uint8_t* block, uint32_t length,
                       ZHttp2Header* fields, uint32_t capacity, uint32_t* count);

// One string literal: false when its length runs past the data or above
// 1 MiB, the Huffman code is bad, or the text holds NUL, CR or LF.
bool ZHpackDecodeString(const uint8_t* data, uint32_t length, ZString* out, uint32_t* consumed);

// An integer with an N-bit prefix; false when it runs past the data or
// exceeds 2^32 - 1.
bool ZHpackDecodeInteger(const uint8_t* data, uint32_t length, uint32_t prefixBits, uint32_t* value,
                         uint32_t* consumed);

// The HTTP/2 field rules for one decoded field. `regularSeen` is the block's
// state: cleared at its start, set by the first field that is not a
// pseudo-header; pseudo-headers after it fail.
bool ZHttp2ValidateHeader(const char* name, int32_t nameLength, const char* value,
                          int32_t valueLength, bool* regularSeen);
// The same without the value octet check, for values known to hold no NUL,
// CR or LF (every string the decoder produces).
bool ZHttp2ValidateFieldName(const char* name, int32_t nameLength, const char* value,
                             int32_t valueLength, bool* regularSeen);
