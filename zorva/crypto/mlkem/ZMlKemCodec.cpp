/*
 * Packs polynomial coefficients into little-endian bit strings and unpacks them again, with or
 * without lossy rounding. The encoders expect canonical coefficients, and the decoders hand back
 * canonical ones, so their output can go straight into the polynomial arithmetic.
 */
#include "ZMlKemCodec.h"

namespace ZMlKem768 {

void ByteEncode12(const ZMlKemPoly* f, uint8_t out[384]) {
    for (int i = 0; i < 128; ++i) {
        // Two coefficients share three bytes: a = 0xABC and b = 0x123 become BC 3A 12.
        const uint32_t a = uint16_t(f->c[2 * i]), b = uint16_t(f->c[2 * i + 1]);
        out[3 * i] = uint8_t(a);
        out[3 * i + 1] = uint8_t((a >> 8) | (b << 4));
        out[3 * i + 2] = uint8_t(b >> 4);
    }
}

void ByteDecode12(const uint8_t in[384], ZMlKemPoly* f) {
    for (int i = 0; i < 128; ++i) {
        const uint32_t b0 = in[3 * i], b1 = in[3 * i + 1], b2 = in[3 * i + 2];
        // A 12-bit field can hold up to 4095, which Reduce brings to 4095 - 3329 = 766.
        f->c[2 * i] = Reduce(int32_t(b0 | ((b1 & 15) << 8)));
        f->c[2 * i + 1] = Reduce(int32_t((b1 >> 4) | (b2 << 4)));
    }
}

void CompressEncode10(const ZMlKemPoly* f, uint8_t out[320]) {
    for (int i = 0; i < 64; ++i) {
        // Four 10-bit values fill exactly 40 bits, or five bytes, so the accumulator must be wider
        // than 32 bits.
        uint64_t bits = 0;
        for (int j = 0; j < 4; ++j)
            bits |= uint64_t(Compress10(f->c[4 * i + j])) << (10 * j);
        for (int j = 0; j < 5; ++j)
            out[5 * i + j] = uint8_t(bits >> (8 * j));
    }
}

void ByteDecode10(const uint8_t in[320], ZMlKemPoly* f) {
    for (int i = 0; i < 64; ++i) {
        uint64_t bits = 0;
        for (int j = 0; j < 5; ++j)
            bits |= uint64_t(in[5 * i + j]) << (8 * j);
        for (int j = 0; j < 4; ++j) {
            const uint32_t y = uint32_t(bits >> (10 * j)) & 0x3ff;
            // Adding 512 rounds to nearest; the largest input, 1023, gives 3326, so no reduction
            // is needed.
            f->c[4 * i + j] = int16_t((y * kQ + 512) >> 10);
        }
    }
}

void CompressEncode4(const ZMlKemPoly* f, uint8_t out[128]) {
    for (int i = 0; i < 128; ++i)
        out[i] = uint8_t(Compress4(f->c[2 * i]) | (Compress4(f->c[2 * i + 1]) << 4));
}

void ByteDecode4(const uint8_t in[128], ZMlKemPoly* f) {
    for (int i = 0; i < 128; ++i) {
        f->c[2 * i] = int16_t(((in[i] & 15) * kQ + 8) >> 4);
        f->c[2 * i + 1] = int16_t(((in[i] >> 4) * kQ + 8) >> 4);
    }
}

void MessageToPoly(const uint8_t m[32], ZMlKemPoly* f) {
    // Negating the bit gives a mask of all zeros or all ones, which avoids a branch on the secret
    // message.
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 8; ++j)
            f->c[8 * i + j] = int16_t(-((m[i] >> j) & 1) & 1665);
}

void PolyToMessage(const ZMlKemPoly* f, uint8_t m[32]) {
    for (int i = 0; i < 32; ++i) {
        uint32_t byte = 0;
        // Coefficients from 833 to 2496 are nearer to 1665 than to 0 modulo q and become 1, which
        // removes the decryption noise.
        for (int j = 0; j < 8; ++j)
            byte |= Compress1(f->c[8 * i + j]) << j;
        m[i] = uint8_t(byte);
    }
}

} // namespace ZMlKem768
