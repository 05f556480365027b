// A list of records that grows to 8 entries first, then doubles, for the
// chunk and block lists of the image classes. Records move by memcpy (they
// hold ZBytes, which is one pointer), so growth is one ZRealloc.
#pragma once

#include "ZAlloc.h"

#include <cstdint>
#include <new>
#include <utility>

template <class T>
class ZImageList {
public:
    ZImageList() = default;
    ~ZImageList() { Clear(); }
    ZImageList(const ZImageList&) = delete;
    ZImageList& operator=(const ZImageList&) = delete;

    int32_t Count() const { return m_count; }
    T& operator[](int32_t i) { return m_items[i]; }
    const T& operator[](int32_t i) const { return m_items[i]; }

    // Room for one more; false when the capacity would pass a signed 32-bit
    // count or memory fails (the list is then unchanged).
    bool Grow() {
        if (m_count < m_capacity) return true;
        int64_t capacity = m_capacity ? int64_t(m_capacity) * 2 : 8;
        if (capacity > 0x7fffffff) return false;
        void* room = ZRealloc(m_items, uint64_t(capacity) * sizeof(T));
        if (!room) return false;
        m_items = static_cast<T*>(room);
        m_capacity = int32_t(capacity);
        return true;
    }
    // After a successful Grow.
    T& Append(T&& item) {
        T* slot = new (&m_items[m_count++]) T(std::move(item));
        return *slot;
    }
    void Clear() {
        for (int32_t i = 0; i < m_count; i++)
            m_items[i].~T();
        ZFree(m_items);
        m_items = nullptr;
        m_count = m_capacity = 0;
    }

private:
    T* m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};
