// ZBytes: a byte buffer behind one pointer to its data, with an 8-byte
// counted header in front. Copies share the block; changing operations
// first make it unique (copy-on-write). No spare capacity, no terminator.
// Every empty value is the one static shared empty (IsNull): allocating 0
// bytes, truncating to 0 and every failed construction give it.
//
// Out of memory never ends the process: constructors give the shared empty
// and operations with a result report false. Sizes are signed 32-bit, at
// most ZBytesMaxSize. One value is used by one thread at a time; copies of
// a block may live on several threads.
#pragma once

#include <atomic>
#include <cstdint>

class ZString;

constexpr int32_t ZBytesMaxSize = 0x7ffffffe;

struct ZBytesHeader {
    std::atomic<int32_t> refCount; // -1 on the shared empty; see kZBytesInArena
    int32_t size;
};
static_assert(sizeof(ZBytesHeader) == 8);

// Set in the count of a block cut from an arena slab (ZStringArena.h); the
// count proper is in the bits below it.
constexpr int32_t kZBytesInArena = 0x40000000;
constexpr int32_t kZBytesRefMask = kZBytesInArena - 1;

class ZBytes {
public:
    // --- Construction and release
    ZBytes() : m_data(EmptyData()) {}
    ZBytes(const ZBytes& source);
    ZBytes(ZBytes&& source) noexcept : m_data(source.m_data) { source.m_data = EmptyData(); }
    ~ZBytes() { Release(m_data); }
    ZBytes& operator=(const ZBytes& other) { return Assign(other); }
    ZBytes& operator=(ZBytes&& other) noexcept;

    // size bytes, zeroed only when asked; shared empty for size <= 0 or on failure.
    static ZBytes WithSize(int32_t size, bool zeroFill);
    static ZBytes Zeroed(int32_t size) { return WithSize(size, true); }
    // A copy of size bytes; zero-filled when data is null.
    static ZBytes FromData(const void* data, uint32_t size);

    // Releases and becomes the shared empty.
    void Clear();
    ZBytes& Assign(const ZBytes& other);

    // --- Reading
    int32_t Size() const { return Header()->size; }
    bool IsNull() const { return m_data == EmptyData(); }
    const uint8_t* Data() const { return m_data; }
    // For writes into a block the caller made unique (Alloc, WithSize,
    // MakeUnique, Resize); writing into a shared block changes every copy.
    uint8_t* WritableData() { return m_data; }
    // 0 when index >= size.
    uint8_t ByteAt(uint32_t index) const;
    // A copy of [begin, end); shared empty for an empty or invalid range.
    ZBytes Slice(int32_t begin, int32_t end) const;
    bool Equals(const ZBytes& other) const;

    // --- Room
    // Releases the own block, then a new block of size bytes (contents
    // undefined); size 0 gives the shared empty. False for a negative size or
    // when memory fails (the value is then the shared empty).
    bool Alloc(int32_t size);
    // Keeps a unique block of at least size bytes (its size is not changed),
    // otherwise Alloc.
    bool ReuseOrAlloc(int32_t size);
    // Copies a shared block; on failure the value becomes the shared empty
    // and the result is false, so nothing writes into other holders' bytes.
    bool MakeUnique();
    // A unique block of exactly size bytes keeping min(old, new) bytes (new
    // bytes undefined). False for a negative size or when memory fails; the
    // old block is then kept.
    bool Resize(int32_t size);
    // Shortens; in place on a unique block (the memory stays allocated).
    // Sizes >= the current one are ignored; 0 gives the shared empty.
    void Truncate(uint32_t size);

    // --- Writing (copy-on-write first)
    // Copies length bytes to position; the source may point into this
    // buffer. False when the range does not fit inside the buffer or the
    // copy-on-write fails.
    bool WriteAt(int32_t position, const void* source, uint32_t length);
    void ZeroFill();
    // Drops this reference; the last holder zeroes the bytes (stores the
    // optimiser keeps) before freeing. Other holders keep their bytes.
    void SecureRelease();

    // --- Raw pointers that carry a reference (variant cells)
    // Adds a reference (not on the shared empty) and returns the header.
    ZBytesHeader* AddRef();
    // Releases the own block and takes over data, which already carries a
    // reference; null gives the shared empty.
    void AttachData(uint8_t* data);
    // Becomes the shared empty without releasing; returns the old pointer,
    // whose reference the caller now holds.
    uint8_t* DetachData();

    // --- Base64 (ZBase64Encode.cpp, ZBase64Decode.cpp)
    // Standard alphabet with "=" padding and no line breaks; the shared
    // empty string for an empty buffer or one above 0x5ffffffb bytes.
    ZString ToBase64() const;
    // Accepts both alphabets (also mixed), white space anywhere, padding or
    // none. On failure out is unchanged. An input of only white space gives
    // the shared empty when acceptEmpty, otherwise false.
    static bool FromBase64(const char* text, uint64_t length, bool acceptEmpty, ZBytes* out);
    // FromBase64 over a NUL-terminated text, acceptEmpty false.
    static bool FromBase64CStr(const char* text, ZBytes* out);

    static ZBytesHeader* HeaderOf(const uint8_t* data) {
        return reinterpret_cast<ZBytesHeader*>(const_cast<uint8_t*>(data) - sizeof(ZBytesHeader));
    }

private:
    static uint8_t* EmptyData();
    // A fresh unique block of size > 0 bytes, or null.
    static uint8_t* NewBlock(int32_t size);
    static void Release(uint8_t* data);
    ZBytesHeader* Header() const { return HeaderOf(m_data); }
    int32_t Refs() const {
        return Header()->refCount.load(std::memory_order_acquire) & kZBytesRefMask;
    }
    bool IsUnique() const { return Refs() == 1; }
    bool InArena() const {
        return Header()->refCount.load(std::memory_order_relaxed) & kZBytesInArena;
    }
    // Gives back the memory of a block whose last reference is gone.
    static void FreeBlock(ZBytesHeader* h);
    void Take(uint8_t* data); // releases the own block, then points at data

    uint8_t* m_data;
};

struct ZBytesEmptyBlock {
    ZBytesHeader header;
};
extern ZBytesEmptyBlock gZBytesEmpty;

inline uint8_t* ZBytes::EmptyData() {
    return reinterpret_cast<uint8_t*>(&gZBytesEmpty) + sizeof(ZBytesHeader);
}
