// The JSON parser's inner scans, kept apart so tests can hold them against
// the plain definitions.
#pragma once

#include <cstdint>

// The first byte at or after p that ends a plain string run: '"', '\\' or a
// byte below 0x20 (the terminating NUL among them). Reads whole aligned
// 16-byte blocks, which never cross into another page.
const char* ZJsonScanPlain(const char* p);

// The number text [start, end), already checked against the JSON grammar,
// as the nearest double when that can be had exactly with one multiply or
// divide of exact doubles (at most 19 digits, a value below 2^53, and a
// power of ten up to 10^22); false for any other text.
bool ZJsonFastNumber(const char* start, const char* end, double* out);
