// Byte encodings of ML-KEM-768 polynomials, with the compressions that go
// with them. Compression uses multiplications, never divisions, so the time
// does not depend on the (secret) coefficients.
#pragma once

#include "ZMlKemPoly.h"

#include <cstdint>

namespace ZMlKem768 {

// 12 bits per coefficient, 384 bytes. Decoding reduces values of q and above.
void ByteEncode12(const ZMlKemPoly* f, uint8_t out[384]);
void ByteDecode12(const uint8_t in[384], ZMlKemPoly* f);

// u: Compress10 then 10 bits per coefficient (320 bytes), and back.
void CompressEncode10(const ZMlKemPoly* f, uint8_t out[320]);
void ByteDecode10(const uint8_t in[320], ZMlKemPoly* f);

// v: Compress4 then 4 bits per coefficient (128 bytes), and back.
void CompressEncode4(const ZMlKemPoly* f, uint8_t out[128]);
void ByteDecode4(const uint8_t in[128], ZMlKemPoly* f);

// The 32-byte message: bit j of byte i is coefficient 8i + j; a 1 bit is 1665.
void MessageToPoly(const uint8_t m[32], ZMlKemPoly* f);
void PolyToMessage(const ZMlKemPoly* f, uint8_t m[32]);

// Compress_d for d = 10, 4 and 1 on a canonical coefficient.
inline uint32_t Compress10(int16_t x) {
    return uint32_t(((uint64_t(uint16_t(x)) << 10) + 1665) * 1290167 >> 32) & 0x3ff;
}
inline uint32_t Compress4(int16_t x) {
    return uint32_t(((uint32_t(uint16_t(x)) << 4) + 1665) * 80635 >> 28) & 0xf;
}
inline uint32_t Compress1(int16_t x) {
    return uint32_t(((uint32_t(uint16_t(x)) << 1) + 1665) * 80635 >> 28) & 1;
}

} // namespace ZMlKem768
