// The windows-1252 characters of the bytes 0x80-0x9F. HTML reads numeric
// references to those code points as these characters, and the charset
// decoder (which builds on the HTML folder) takes the same table.
#pragma once

#include <cstdint>

// For 0x80 <= c <= 0x9F; an unassigned position keeps its C1 value.
uint16_t EMWindows1252High(uint8_t c);
