/*
 * Each array keeps its elements in one heap block that Push enlarges through ZRealloc when it is
 * full, so an address taken from At may stop being valid at the next Push. ZArray copies raw bytes
 * of elementSize, which Init has to set before a Push can succeed; ZInt32Array can grow straight
 * from its zeroed state. Freeing clears data, which is what Init and Reserve test before they
 * accept an array again.
 */
#include "ZArray.h"

#include "ZAlloc.h"

#include <cstring>

namespace {
constexpr uint64_t kMaxArrayBytes = 0x7fffffff;
constexpr uint32_t kMaxInt32Count = 0x1fffffff;
} // namespace

bool ZArray::Init(uint32_t size, uint32_t cap) {
    // The product is formed in 64 bits: size 0x10000 with cap 0x10000 gives 0x100000000 and is
    // refused, where 32 bits would wrap to 0.
    if (data || size == 0 || uint64_t(size) * cap > kMaxArrayBytes) return false;
    if (cap > 0) {
        data = ZMalloc(uint64_t(size) * cap);
        if (!data) return false;
    }
    elementSize = size;
    count = 0;
    capacity = cap;
    return true;
}

bool ZArray::Push(const void* element) {
    if (elementSize == 0 || !element) return false;
    if (count >= capacity) {
        // Doubling a capacity with the top bit set would wrap, 0x80000000 to 0 for instance.
        if (int32_t(capacity) < 0) return false;
        uint32_t grown = capacity == 0 ? 5 : capacity * 2;
        if (uint64_t(elementSize) * grown > kMaxArrayBytes) return false;
        // An element inside our own block moves with it.
        uintptr_t at = uintptr_t(element), base = uintptr_t(data);
        bool inside = data && at >= base && at < base + uint64_t(elementSize) * capacity;
        void* moved = ZRealloc(data, uint64_t(elementSize) * grown);
        if (!moved) return false;
        // Only the offset survives the move: with 16-byte elements, element 2 lies 32 bytes in,
        // before and after.
        if (inside) element = static_cast<char*>(moved) + (at - base);
        data = moved;
        capacity = grown;
    }
    memcpy(static_cast<char*>(data) + uint64_t(elementSize) * count, element, elementSize);
    ++count;
    return true;
}

void* ZArray::At(int64_t index) const {
    if (index < 0 || index >= int64_t(count)) return nullptr;
    return static_cast<char*>(data) + uint64_t(elementSize) * uint64_t(index);
}

// elementSize stays set, so Push can start over without another Init.
void ZArray::FreeData() {
    ZFree(data);
    data = nullptr;
    count = capacity = 0;
}

bool ZInt32Array::Reserve(int32_t n) {
    if (data || n < 0 || uint32_t(n) > kMaxInt32Count) return false;
    if (n > 0) {
        data = static_cast<int32_t*>(ZMalloc(uint64_t(n) * sizeof(int32_t)));
        if (!data) return false;
    }
    size = 0;
    capacity = uint32_t(n);
    return true;
}

bool ZInt32Array::Push(int32_t value) {
    if (uint32_t(size) >= capacity) {
        // Grown from nothing, capacities run 8, 16, 32 up to 0x10000000; the next step,
        // 0x20000000, is over the limit.
        uint64_t grown = capacity == 0 ? 8 : uint64_t(capacity) * 2;
        if (grown > kMaxInt32Count) return false;
        auto* moved = static_cast<int32_t*>(ZRealloc(data, grown * sizeof(int32_t)));
        if (!moved) return false;
        data = moved;
        capacity = uint32_t(grown);
    }
    data[size++] = value;
    return true;
}

void ZInt32Array::Free() {
    ZFree(data);
    data = nullptr;
    size = 0;
    capacity = 0;
}
