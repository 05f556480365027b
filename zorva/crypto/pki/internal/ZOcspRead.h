// Element reading inside OCSP responses (internal). Looser than ZDer:
// non-minimal long lengths are accepted, but at most 3 length bytes.
#pragma once

#include <cstdint>

namespace ZOcspRead {

struct Element {
    uint8_t tag;
    const uint8_t* start; // header
    const uint8_t* content;
    int32_t length;
    const uint8_t* end; // past the content
};

// Reads the element at *cursor inside [*cursor, end) and moves past it.
bool Next(const uint8_t** cursor, const uint8_t* end, Element* out);
// Reads one element with `tag` at *cursor.
bool Expect(const uint8_t** cursor, const uint8_t* end, uint8_t tag, Element* out);
// Extensions SEQUENCE content: every extension non-critical and well formed.
bool ExtensionsAcceptable(const Element& sequence);

} // namespace ZOcspRead
