/*
 * Keeps received bytes as one window, data + head to data + head + length, inside a heap block
 * that the struct owns through a plain pointer. Append writes behind the window and Consume
 * advances its front; when the tail has no room, the window is moved to the front or copied into a
 * larger block. Hence head + length stays within capacity, and a pointer from Held() must not be
 * kept across Append, Reserve or ConsumeCompact.
 */
#include "ZMailRecvBuffer.h"

#include <cstring>

#include "ZAlloc.h"
#include "ZSecureZero.h"

namespace {

constexpr uint32_t kFirstCapacity = 256;

void MoveToFront(ZMailRecvBuffer& b) {
    if (b.head == 0) return;
    // memmove, since the old and new ranges overlap when head is smaller than length.
    memmove(b.data, b.data + b.head, b.length);
    b.head = 0;
}

// Callers pass needed no larger than cap. With capacity 256 and needed 700, size goes 512, then
// 1024. The old block is wiped and freed only after the new one exists, so a failure leaves the
// buffer as it was.
bool Grow(ZMailRecvBuffer& b, uint32_t needed, uint32_t cap) {
    uint64_t size = b.capacity ? b.capacity : kFirstCapacity;
    while (size < needed)
        size *= 2;
    if (size > cap) size = cap;
    uint8_t* block = static_cast<uint8_t*>(ZMalloc(size));
    if (!block) return false;
    if (b.length) memcpy(block, b.data + b.head, b.length);
    ZSecureZero(b.data, b.capacity);
    ZFree(b.data);
    b.data = block;
    b.capacity = uint32_t(size);
    b.head = 0;
    return true;
}

} // namespace

bool ZMailRecvBuffer::Append(ZMailRecvBuffer& b, const uint8_t* bytes, uint32_t count,
                             uint32_t cap) {
    if (count == 0) return true;
    uint64_t needed = uint64_t(b.length) + count;
    if (needed > cap) return false;
    // Capacity 256, head 200, length 50, 20 more: 270 does not fit, but 70 does, and head exceeds
    // length, so the window moves. With head 40, length 210 and 10 more, needed is 220 yet Grow is
    // asked for 257 to force a doubling to 512.
    if (uint64_t(b.head) + needed > b.capacity) {
        // Moving costs at most what was consumed; otherwise a bigger block pays off.
        bool move = needed <= b.capacity && (b.head >= b.length || b.capacity >= cap);
        if (move) {
            MoveToFront(b);
        } else if (!Grow(b, uint32_t(needed > b.capacity ? needed : uint64_t(b.capacity) + 1),
                         cap)) {
            return false;
        }
    }
    memcpy(b.data + b.head + b.length, bytes, count);
    b.length += count;
    return true;
}

bool ZMailRecvBuffer::Reserve(ZMailRecvBuffer& b, uint32_t needed, uint32_t cap) {
    // An excessive request is cut down rather than refused, so true does not promise more than cap
    // bytes. The count is of all held bytes, not of additional ones.
    if (needed > cap) needed = cap;
    if (uint64_t(b.head) + needed <= b.capacity) return true;
    if (needed <= b.capacity) {
        MoveToFront(b);
        return true;
    }
    return Grow(b, needed, cap);
}

void ZMailRecvBuffer::Consume(ZMailRecvBuffer& b, uint32_t count) {
    if (count >= b.length) {
        b.head = 0;
        b.length = 0;
        return;
    }
    b.head += count;
    b.length -= count;
}

void ZMailRecvBuffer::ConsumeCompact(ZMailRecvBuffer& b, uint32_t count) {
    // Taken first, because Consume changes head and length. Consuming 30 of 100 bytes from head 0
    // leaves 70 in front and zeroes offsets 70 to 99.
    uint32_t used = b.head + b.length;
    Consume(b, count);
    MoveToFront(b);
    if (used > b.length) ZSecureZero(b.data + b.length, used - b.length);
}

void ZMailRecvBuffer::WipeAll(ZMailRecvBuffer& b) {
    ZSecureZero(b.data, b.capacity);
    b.head = 0;
    b.length = 0;
}

void ZMailRecvBuffer::Destroy(ZMailRecvBuffer& b) {
    ZSecureZero(b.data, b.capacity);
    ZFree(b.data);
    b = ZMailRecvBuffer();
}

void ZMailRecvBuffer::Swap(ZMailRecvBuffer& a, ZMailRecvBuffer& b) {
    ZMailRecvBuffer t = a;
    a = b;
    b = t;
}
