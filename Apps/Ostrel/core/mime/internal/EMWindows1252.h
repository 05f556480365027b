// The windows-1252 characters of the bytes 0x80-0x9F, which HTML also gives
// numeric references to those code points.
#pragma once

#include <cstdint>

// For 0x80 <= c <= 0x9F; an unassigned position keeps its C1 value.
uint16_t EMWindows1252High(uint8_t c);
