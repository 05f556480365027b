// The boolean entropy decoder of VP8 partitions. Reading past the end of a
// partition is not an error: zero bytes are read from there on.
#pragma once

#include <array>
#include <cstdint>

// Leading zero bits of a range as an 8-bit number: the normalising shift.
inline constexpr std::array<uint8_t, 256> kZVp8NormShift = [] {
    std::array<uint8_t, 256> shift{};
    for (int32_t r = 0; r < 256; r++)
        while (shift[r] < 8 && !((r << shift[r]) & 0x80))
            shift[r]++;
    return shift;
}();

struct ZVp8BoolDecoder {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t position = 0; // next byte to load
    uint64_t value = 0;   // loaded bits, from bit 63 down
    int32_t count = 0;    // valid bits in value
    uint32_t range = 255; // 128..255 between reads

    void Init(const uint8_t* start, int32_t bytes);
    // Inline with the bit reads, so that a copy of the decoder in a local
    // variable stays in registers.
    void Refill() {
        if (size - position >= 4 && count <= 32) {
            const uint8_t* p = data + position;
            uint64_t word =
                uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
            value |= word << (32 - count);
            position += 4;
            count += 32;
            return;
        }
        while (count <= 56) {
            uint64_t byte = position < size ? data[position++] : 0;
            value |= byte << (56 - count);
            count += 8;
        }
    }
    // `bits` bits at probability 128, most significant first.
    uint32_t ReadLiteral(int32_t bits);

    int32_t ReadBit(uint32_t probability) {
        uint32_t split = 1 + (((range - 1) * probability) >> 8);
        uint64_t bigSplit = uint64_t(split) << 56;
        int32_t bit = value >= bigSplit;
        if (bit) {
            range -= split;
            value -= bigSplit;
        } else {
            range = split;
        }
        int32_t shift = kZVp8NormShift[range];
        range <<= shift;
        value <<= shift;
        count -= shift;
        if (count < 16) Refill();
        return bit;
    }
    // A magnitude of `bits` bits, then its sign.
    int32_t ReadSigned(int32_t bits) {
        int32_t v = int32_t(ReadLiteral(bits));
        return ReadBit(128) ? -v : v;
    }
    // RFC 6386's tree walk: a child above 0 is the next pair, else a leaf.
    int32_t ReadTree(const int8_t* tree, const uint8_t* probabilities) {
        int32_t i = 0;
        while ((i = tree[i + ReadBit(probabilities[i >> 1])]) > 0) {
        }
        return -i;
    }
};
