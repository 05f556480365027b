// Decoding of HPACK's Huffman-coded strings (RFC 7541 section 5.2).
#pragma once

#include <cstdint>

// Decodes `length` octets into out. False when the output does not fit, a
// code is not in the table (EOS included), or the padding is more than 7
// bits or not all ones.
bool ZHpackHuffmanDecode(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outCapacity,
                         uint32_t* outLength);
