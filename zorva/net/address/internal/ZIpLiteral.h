// The platform's conversion of one bare IP literal (no brackets, no zone).
#pragma once

#include <cstdint>

// 4 or 6 with the address bytes written (IPv4 tried first), 0 when the text
// is neither; `out` holds 16 bytes.
uint8_t ZIpLiteralToBytes(const char* text, uint8_t* out);
