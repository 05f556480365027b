// The receive buffer of the byte-fed protocol engines: bytes a job read
// that the engine has not consumed yet. It grows by doubling from 256 bytes
// up to the engine's cap, and every block it gives up is wiped first, since
// it may have held mail text or credentials.
//
// Consumed bytes are not moved at once: the held bytes start at `head` and
// are moved to the front only when an append needs the room, so consuming
// many small replies out of one large feed stays linear.
#pragma once

#include <cstdint>

struct ZMailRecvBuffer {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t head = 0;   // consumed bytes still at the front
    uint32_t length = 0; // held bytes, from data + head

    const uint8_t* Held() const { return data + head; }

    // Appends count bytes. False, with the buffer unchanged, when the held
    // bytes would exceed cap (a power of two) or memory fails.
    static bool Append(ZMailRecvBuffer& b, const uint8_t* bytes, uint32_t count, uint32_t cap);
    // Grows (by doubling, up to cap) so that `needed` held bytes fit; for a
    // reader that knows how much is coming, e.g. an announced literal.
    static bool Reserve(ZMailRecvBuffer& b, uint32_t needed, uint32_t cap);
    // Drops count bytes from the front (all of them when count >= length).
    static void Consume(ZMailRecvBuffer& b, uint32_t count);
    // Consume, then moves the rest to the front at once and zeroes the
    // bytes it vacated (for engines that keep nothing stale behind).
    static void ConsumeCompact(ZMailRecvBuffer& b, uint32_t count);
    // Zeroes the whole block and holds nothing; the block is kept.
    static void WipeAll(ZMailRecvBuffer& b);
    // Zeroes the whole block, frees it; the buffer is empty afterwards.
    static void Destroy(ZMailRecvBuffer& b);
    static void Swap(ZMailRecvBuffer& a, ZMailRecvBuffer& b);
};
