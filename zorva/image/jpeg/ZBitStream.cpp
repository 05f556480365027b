/*
 * Sets up a byte buffer as a source of bits and gathers bits from it into an accumulator. Modes 0
 * and 2 append new bits below those already held, other modes place them above.
 */
#include "ZBitStream.h"

void ZBitAccumulator::Normalise() {
    if (start > 0) {
        // Shifting a 32-bit value by 32 or more is undefined, so that case gives 0 directly.
        value = start >= 32 ? 0 : value >> start;
        count = count > start ? count - start : 0;
        start = 0;
    }
    if (count < 32) value &= (uint32_t(1) << count) - 1;
}

void ZBitStream::Init(const ZBytes& bytes) {
    m_bytes = bytes;
    m_position = 0;
    uint64_t bits = uint64_t(bytes.Size()) * 8;
    // 0x20000000 bytes hold 2^32 bits, one more than m_end can store, so the end is capped.
    m_end = bytes.Size() >= 0x20000000 ? 0xFFFFFFFFu : uint32_t(bits);
    m_mode = 3;
}

void ZBitStream::Release() {
    m_bytes.Clear();
    m_position = m_end = 0;
}

// Checked by ReadBitsAt; also the window near the end of the bytes.
bool ZBitStream::ReadBitsAtSlow(uint32_t position, int32_t n, ZBitAccumulator* acc) const {
    if (m_mode == 0) {
        // Whole bytes at once: the value of bits [position, position + n).
        uint32_t first = position >> 3, last = (position + uint32_t(n) + 7) >> 3;
        uint64_t window = 0;
        for (uint32_t i = first; i < last; i++)
            window = window << 8 | m_bytes.Data()[i];
        // Unwanted bits under the field: position 5 with n = 6 loads bytes 0 and 1, and below = 16
        // - 11 = 5.
        uint32_t below = (last << 3) - (position + uint32_t(n));
        uint64_t bits = (window >> below) & ((uint64_t(1) << n) - 1);
        acc->value = n == 32 ? uint32_t(bits) : uint32_t(uint64_t(acc->value) << n | bits);
        acc->count += n;
        return true;
    }
    for (int32_t i = 0; i < n; i++) {
        uint32_t bit = BitAt(position + uint32_t(i));
        if (m_mode == 2)
            acc->value = acc->value << 1 | bit;
        else
            acc->value |= bit << (acc->count + i);
    }
    acc->count += n;
    return true;
}
