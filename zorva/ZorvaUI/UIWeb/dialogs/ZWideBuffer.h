// UTF-8 <-> UTF-16 conversions into and out of fixed buffers, for texts
// that the system's dialogs take in buffers of a set size (titles, file
// names, filter lists).
#pragma once

#include <cstdint>

#include "ZString.h"

// Converts text into buffer (capacity units, terminator included) and
// returns the units written without the terminator. The buffer holds an
// empty string (0 returned) when the text is null, empty or does not fit.
int32_t ZUtf8ToWideBuffer(const char* text, uint16_t* buffer, int32_t capacity);
// Same for the first `length` bytes of text (NULs inside end nothing).
int32_t ZUtf8RangeToWideBuffer(const char* text, int32_t length, uint16_t* buffer,
                               int32_t capacity);
// UTF-8 up to the first 0 unit; empty for null or empty text or when
// memory is short.
ZString ZWideToUtf8String(const uint16_t* text);
