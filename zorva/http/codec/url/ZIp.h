// IP address literals in text form.
#pragma once

#include "ZBytes.h"

#include <cstdint>

namespace ZIp {

// Exactly four decimal parts of 1-3 digits, each at most 255, separated by
// single dots and nothing after (leading zeros are decimal: 010 is ten).
// The first octet lands in the lowest byte; 0 on failure.
uint32_t ParseV4(const char* text);
bool IsV4Literal(const char* text);
// The same over counted bytes; false on failure.
bool ParseV4Data(const char* text, int32_t length, uint32_t* out);

// RFC 4291 section 2.2 forms, optionally with a dotted-quad tail and a
// "%zone" suffix (ignored). 16 bytes in network order, or empty.
ZBytes ParseV6(const char* text);
bool IsV6Literal(const char* text);
bool ParseV6Data(const char* text, int32_t length, uint8_t out[16]);

} // namespace ZIp
