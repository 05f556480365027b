#include "ZHttpBuffer.h"

#include "ZAlloc.h"

#include <cstring>

namespace {

constexpr int64_t kFirst = 1024;
constexpr int64_t kDoublingLimit = int64_t(1) << 30;
constexpr int64_t kMax = 0x7FFFFFFF;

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
    int64_t needed = int64_t(buffer->length) + count;
    if (needed > kMax) return false;
    if (needed > buffer->capacity) {
        int64_t capacity = GrownCapacity(buffer->capacity, needed);
        void* grown = ZRealloc(buffer->data, uint64_t(capacity));
        if (!grown) return false;
        buffer->data = static_cast<uint8_t*>(grown);
        buffer->capacity = int32_t(capacity);
    }
    memcpy(buffer->data + buffer->length, bytes, size_t(count));
    buffer->length += count;
    return true;
}

void ZHttpBuffer::Release(ZHttpBuffer* buffer) {
    ZFree(buffer->data);
    *buffer = ZHttpBuffer();
}

bool ZHttpBuffer::Copy(const ZHttpBuffer* buffer, ZBytes* out) {
    if (buffer->length == 0) {
        out->Clear();
        return true;
    }
    ZBytes copy = ZBytes::FromData(buffer->data, uint32_t(buffer->length));
    if (copy.Size() != buffer->length) return false;
    *out = static_cast<ZBytes&&>(copy);
    return true;
}
