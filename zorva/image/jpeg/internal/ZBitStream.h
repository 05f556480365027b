// A general bit reader over a byte buffer, with its own end rule: reading
// at or past the end fails and leaves the output untouched (the progressive
// decoder then counts those bits as 0). Positions and the end are in bits.
// Modes 0 and 1 number the bits of a byte from the most significant end,
// modes 2 and 3 from the least significant; mode 0 appends multi-bit reads
// most significant first, the other modes least significant first.
#pragma once

#include "ZBytes.h"

#include <cstdint>
#include <cstring>

struct ZBitAccumulator {
    uint32_t value;
    int32_t start; // bits below this are dropped by Normalise
    int32_t count; // at most 32

    void Init(uint32_t v, int32_t bitCount) {
        value = v;
        start = 0;
        count = bitCount < 0 ? 0 : bitCount > 32 ? 32 : bitCount;
    }
    uint32_t Value() const { return value; }
    // Shifts out the bits below start and keeps count - start bits.
    void Normalise();
};

class ZBitStream {
public:
    // Position 0, end 8 x size (the largest value from 0x20000000 bytes on), mode 3.
    void Init(const ZBytes& bytes);
    void Release();
    // 0..3; others are ignored.
    void SetMode(int32_t mode) {
        if (mode >= 0 && mode <= 3) m_mode = mode;
    }
    // Both clamp to 8 x size.
    void SetPosition(uint64_t bits) { m_position = Clamp(bits); }
    void SetEnd(uint64_t bits) { m_end = Clamp(bits); }
    uint32_t Position() const { return m_position; }
    bool AtEnd() const { return m_position >= m_end; }
    uint32_t Remaining() const { return m_position < m_end ? m_end - m_position : 0; }

    // False at the end (bit untouched).
    bool ReadBit(uint32_t* bit) {
        if (m_position >= m_end) return false;
        *bit = BitAt(m_position++);
        return true;
    }
    // False, with the position at the end, when fewer than n bits remain.
    bool Skip(uint32_t n) {
        if (Remaining() < n) {
            m_position = m_end;
            return false;
        }
        m_position += n;
        return true;
    }
    bool PeekBits(int32_t n, ZBitAccumulator* acc) const { return ReadBitsAt(m_position, n, acc); }
    // The bits from the position on, most significant first as mode 0 reads
    // them, the first in bit 31; bits at or past the end read as 0.
    uint32_t PeekMsb32() const {
        uint32_t left = Remaining();
        if (left == 0) return 0;
        uint32_t byte = m_position >> 3;
        uint64_t window = 0;
        if (uint64_t(byte) + 8 <= uint64_t(m_bytes.Size())) {
            memcpy(&window, m_bytes.Data() + byte, 8);
            window = __builtin_bswap64(window);
        } else {
            for (uint32_t i = 0; i < 8 && byte + i < uint32_t(m_bytes.Size()); i++)
                window |= uint64_t(m_bytes.Data()[byte + i]) << (56 - 8 * i);
        }
        uint32_t bits = uint32_t((window << (m_position & 7)) >> 32);
        return left >= 32 ? bits : bits & ~(0xFFFFFFFFu >> left);
    }
    // How many bits of a peek are real (before the end), up to 32.
    uint32_t PeekedBits() const { return Remaining() < 32 ? Remaining() : 32; }
    // Moves n bits on, stopping at the end.
    void Advance(uint32_t n) { m_position += n < Remaining() ? n : Remaining(); }
    bool MostSignificantFirst() const { return m_mode == 0; }
    // Appends n bits from `position` to the accumulator; false when it would
    // pass 32 bits or the bits lie past the end.
    bool ReadBitsAt(uint32_t position, int32_t n, ZBitAccumulator* acc) const {
        if (n < 0 || acc->count + n > 32) return false;
        if (position >= m_end || m_end - position < uint32_t(n)) return false;
        if (m_mode != 0 || n == 0 || n > 24 || (position >> 3) + 4 > uint32_t(m_bytes.Size()))
            return ReadBitsAtSlow(position, n, acc);
        // Mode 0, most significant first: one big-endian window of 4 bytes.
        const uint8_t* p = m_bytes.Data() + (position >> 3);
        uint32_t window = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        uint32_t bits = (window << (position & 7)) >> (32 - n);
        acc->value = uint32_t(uint64_t(acc->value) << n) | bits;
        acc->count += n;
        return true;
    }

private:
    bool ReadBitsAtSlow(uint32_t position, int32_t n, ZBitAccumulator* acc) const;
    uint32_t Clamp(uint64_t bits) const {
        uint64_t limit = uint64_t(m_bytes.Size()) * 8;
        if (limit > 0xFFFFFFFFu) limit = 0xFFFFFFFFu;
        return uint32_t(bits < limit ? bits : limit);
    }
    uint32_t BitAt(uint32_t position) const {
        uint8_t byte = m_bytes.Data()[position >> 3];
        uint32_t shift = m_mode <= 1 ? 7 - (position & 7) : (position & 7);
        return (byte >> shift) & 1;
    }

    ZBytes m_bytes;
    uint32_t m_position = 0;
    uint32_t m_end = 0;
    int32_t m_mode = 3;
};
