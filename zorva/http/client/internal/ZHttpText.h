// Small byte-level helpers of the HTTP client's text handling.
#pragma once

#include <cstdint>

// The CRLF at or after `at`, or `end` when none.
const char* ZHttpFindCrlf(const char* at, const char* end);
// The first byte at or after `at` that is neither space nor TAB.
const char* ZHttpSkipBlanks(const char* at, const char* end);
// ASCII case-insensitive equality of n bytes.
bool ZHttpEqualNoCase(const char* a, const char* b, int32_t n);
// The line starts with `name` (ASCII case ignored) followed by ":".
bool ZHttpLineHasName(const char* line, int32_t length, const char* name, int32_t nameLength);
// Index of `needle` (lower case) in the bytes, ASCII case ignored; -1 when absent.
int32_t ZHttpFindNoCase(const char* at, int32_t length, const char* needle);
