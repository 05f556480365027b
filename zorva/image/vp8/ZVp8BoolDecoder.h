// The boolean entropy decoder of VP8 partitions. Reading past the end of a
// partition is not an error: zero bytes are read from there on.
#pragma once

#include <cstdint>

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
        int32_t shift = __builtin_clz(range) - 24; // back to 128..255
        range <<= shift;
        value <<= shift;
        count -= shift;
        if (count < 16) Refill();
        return bit;
    }
    // A bit at probability 128 as the sign of v: v or -v. Without a
    // branch, since signs are as likely one way as the other.
    int32_t ApplySign(int32_t v) {
        uint32_t split = (range + 1) >> 1; // ReadBit's split at probability 128
        uint64_t bigSplit = uint64_t(split) << 56;
        uint64_t mask = 0 - uint64_t(value >= bigSplit);
        range = split + ((range - 2 * split) & uint32_t(mask));
        value -= bigSplit & mask;
        int32_t shift = __builtin_clz(range) - 24;
        range <<= shift;
        value <<= shift;
        count -= shift;
        if (count < 16) Refill();
        int32_t m = int32_t(mask);
        return (v ^ m) - m;
    }
    // A magnitude of `bits` bits, then its sign.
    int32_t ReadSigned(int32_t bits) {
        int32_t v = int32_t(ReadLiteral(bits));
        return ReadBit(128) ? -v : v;
    }
    // RFC 6386's tree walk from node kNode: a child above 0 is the next
    // pair, else a leaf. The tree is known at compile time and each node
    // is a branch, so that the next probability is loaded while the bit is
    // still being decoded rather than after it.
    template <const auto& kTree, int32_t kNode = 0>
    int32_t ReadTree(const uint8_t* probabilities) {
        if (ReadBit(probabilities[kNode >> 1]))
            return Child<kTree, kTree[kNode + 1]>(probabilities);
        return Child<kTree, kTree[kNode]>(probabilities);
    }

private:
    template <const auto& kTree, int32_t kChild>
    int32_t Child(const uint8_t* probabilities) {
        if constexpr (kChild > 0)
            return ReadTree<kTree, kChild>(probabilities);
        else
            return -kChild;
    }
};
