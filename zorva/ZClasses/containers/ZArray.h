// Growable arrays: ZArray of fixed-size elements and ZInt32Array of 32-bit
// integers. Zero-initialise ({}) to construct; the owner frees the data.
// Growth failures leave the array as it was and return false.
#pragma once

#include <cstdint>

struct ZArray {
    void* data;
    uint32_t elementSize;
    uint32_t count;
    uint32_t capacity; // in elements

    // Only on an array without data; capacity 0 allocates nothing. False
    // for element size 0, more than 0x7fffffff bytes, or no memory.
    bool Init(uint32_t elementSize, uint32_t capacity);
    // Copies one element in; the element may lie inside the array itself.
    bool Push(const void* element);
    // The element's address, or null out of range.
    void* At(int64_t index) const;
    uint32_t Count() const { return count; }
    void Clear() { count = 0; } // keeps the memory
    void FreeData();
};

struct ZInt32Array {
    int32_t* data;
    int32_t size;
    uint32_t capacity;

    // Only on an array without data; false above 0x1fffffff or no memory.
    bool Reserve(int32_t count);
    bool Push(int32_t value);
    // The value, or 0 past the end.
    int32_t At(uint32_t index) const { return index < uint32_t(size) ? data[index] : 0; }
    int32_t Size() const { return size; }
    void Free();
};
