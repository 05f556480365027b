/*
 * Keeps received bytes in a block whose size is the capacity, while length counts the bytes in
 * use. Append grows the block when needed, and Take trims the spare room and moves the block out.
 */
#include "ZHttpBuffer.h"

#include <cstring>

namespace {

constexpr int64_t kFirst = 1024;
constexpr int64_t kDoublingLimit = int64_t(1) << 30;
constexpr int64_t kMax = 0x7FFFFFFF;

// From 1024, a need of 5000 gives 2048, 4096, then 8192.
int64_t GrownCapacity(int64_t capacity, int64_t needed) {
    int64_t next = capacity > 0 ? capacity : kFirst;
    while (next < needed) {
        if (next * 2 > kDoublingLimit) return needed;
        next *= 2;
    }
    return next;
}

} // namespace

bool ZHttpBuffer::Append(ZHttpBuffer* buffer, const void* bytes, int32_t count) {
    if (count <= 0) return count == 0;
    // Summed in 64 bits, so the limit check sees the true total and not an overflowed one.
    int64_t needed = int64_t(buffer->length) + count;
    if (needed > kMax) return false;
    if (needed > buffer->storage.Size() &&
        !buffer->storage.Resize(int32_t(GrownCapacity(buffer->storage.Size(), needed))))
        return false;
    memcpy(buffer->storage.WritableData() + buffer->length, bytes, size_t(count));
    buffer->length = int32_t(needed);
    return true;
}

ZBytes ZHttpBuffer::Take(ZHttpBuffer* buffer) {
    ZBytes out = static_cast<ZBytes&&>(buffer->storage);
    // The block is usually larger than its content, so it is cut to the bytes in use before it is
    // handed over.
    out.Truncate(uint32_t(buffer->length));
    buffer->storage.Clear();
    buffer->length = 0;
    return out;
}
