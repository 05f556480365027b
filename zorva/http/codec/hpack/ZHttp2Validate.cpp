// Field rules every decoded HTTP/2 header must pass (RFC 9113 section 8.2).
#include "ZHpackDecode.h"

#include "ZAscii.h"

#include <cstring>

namespace {

bool Is(const char* name, int32_t length, const char* literal) {
    return length == int32_t(strlen(literal)) && memcmp(name, literal, size_t(length)) == 0;
}

// Comparing with lowercase literals is enough, because the caller has already refused names with
// capitals.
bool IsConnectionSpecific(const char* name, int32_t n) {
    return Is(name, n, "connection") || Is(name, n, "keep-alive") ||
           Is(name, n, "proxy-connection") || Is(name, n, "transfer-encoding") ||
           Is(name, n, "upgrade");
}

bool IsTrailers(const char* value, int32_t n) {
    return ZAscii::EqualNoCase(value, n, "trailers", 8);
}

} // namespace

bool ZHttp2ValidateHeader(const char* name, int32_t nameLength, const char* value,
                          int32_t valueLength, bool* regularSeen) {
    for (int32_t i = 0; i < valueLength; i++)
        if (value[i] == 0 || value[i] == '\n' || value[i] == '\r') return false;
    return ZHttp2ValidateFieldName(name, nameLength, value, valueLength, regularSeen);
}

// Leaves the value's octets unchecked except for te, whose value must be "trailers" in any letter
// case.
bool ZHttp2ValidateFieldName(const char* name, int32_t nameLength, const char* value,
                             int32_t valueLength, bool* regularSeen) {
    if (nameLength <= 0) return false;
    for (int32_t i = 0; i < nameLength; i++) {
        // Unsigned, so octets from 0x80 up pass the test below; as a signed char they would be
        // negative and count as below 0x20.
        uint8_t c = uint8_t(name[i]);
        if (c <= 0x20 || c == 0x7F || (c >= 'A' && c <= 'Z')) return false;
    }
    // Pseudo-header fields must come before regular ones, so regularSeen carries over between the
    // calls for one block and has to start out false.
    if (name[0] != ':') {
        *regularSeen = true;
    } else if (*regularSeen) {
        return false;
    }
    if (IsConnectionSpecific(name, nameLength)) return false;
    return !Is(name, nameLength, "te") || IsTrailers(value, valueLength);
}
