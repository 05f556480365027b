// The counted text block behind ZString and ZWString: a 12-byte header
// followed by capacity + 1 units of text. One static, read-only block is
// the shared empty; it is never counted, written or freed.
#pragma once

#include <cstdint>

struct ZStringHeader {
    int32_t refCount; // atomic add/subtract only; -1 on the shared empty; see kZStringInArena
    int32_t length;   // units of text, terminator not counted
    int32_t capacity; // units of room, terminator not counted
};

static_assert(sizeof(ZStringHeader) == 12, "the text follows a 12-byte header");

// Set in the count of a block cut from an arena slab (ZStringArena.h); the
// count proper is in the bits below it.
constexpr int32_t kZStringInArena = 0x40000000;
constexpr int32_t kZStringRefMask = kZStringInArena - 1;

constexpr int32_t ZStringMaxLength = 0x7ffffffe;  // bytes
constexpr int32_t ZWStringMaxLength = 0x3ffffffd; // 16-bit units

struct ZStringEmptyBlock {
    ZStringHeader header;
    uint16_t text[2]; // room for a byte and a 16-bit terminator
};
extern const ZStringEmptyBlock ZStringSharedEmpty;

inline ZStringHeader* ZStringEmptyHeader() {
    return const_cast<ZStringHeader*>(&ZStringSharedEmpty.header);
}
inline bool ZStringIsSharedEmpty(const ZStringHeader* h) {
    return h == &ZStringSharedEmpty.header;
}
inline void* ZStringTextOf(ZStringHeader* h) {
    return h + 1;
}
inline ZStringHeader* ZStringHeaderOf(const void* text) {
    return reinterpret_cast<ZStringHeader*>(const_cast<char*>(static_cast<const char*>(text))) - 1;
}

// A block with count 1, length 0 and a terminator; null when capacity is
// negative or beyond `limit`, or memory fails.
ZStringHeader* ZStringBlockAlloc(int32_t capacity, int32_t unitSize, int32_t limit);
// The references held (the pack bit left out); -1 on the shared empty.
int32_t ZStringBlockRefs(const ZStringHeader* h);
void ZStringBlockAddRef(ZStringHeader* h);
// Drops one reference (never of the shared empty); frees on the last.
void ZStringBlockRelease(ZStringHeader* h);
// Gives back the memory of a block whose last reference is gone: its own
// allocation, or its share of an arena slab.
void ZStringBlockFree(ZStringHeader* h);
// True when this holder alone owns the block (never the shared empty).
inline bool ZStringBlockIsUnique(const ZStringHeader* h) {
    return ZStringBlockRefs(h) == 1;
}
// Growth rule: total + total / 2 when within limit, else total.
int32_t ZStringGrowCapacity(int32_t total, int32_t limit);

// The block handling ZString (bytes) and ZWString (16-bit units) share: one
// pointer to the text of a block (the shared empty's when there is none),
// released on destruction. Units are counted in the holder's unit size.
template <class Unit>
class ZStringHolder {
public:
    const Unit* CStr() const { return m_text; }
    int32_t Length() const { return Header()->length; }
    bool IsEmpty() const { return Header()->length == 0; }
    bool IsNull() const { return ZStringIsSharedEmpty(Header()); }
    ZStringHeader* Header() const { return ZStringHeaderOf(m_text); }

    void Reset();
    // Becomes the shared empty without releasing; returns the text pointer,
    // which keeps the reference (hand it back with AttachData).
    Unit* DetachData();
    // Releases the own block and takes a text pointer carrying one reference.
    void AttachData(Unit* text);

    // --- Room and raw buffers
    // A writable pointer with room for at least minCapacity units, text
    // kept; null for a negative request or when memory fails (text unchanged).
    Unit* WritableBuffer(int32_t minCapacity);
    // WritableBuffer(n), then length n with a 0 at n (new units undefined).
    Unit* ResizeBuffer(int32_t n);
    // After raw writes: length = n clamped to the capacity (-1: up to the
    // first 0). Ignored on the shared empty.
    void CommitLength(int32_t n = -1);
    // Room for n units at length n, text not kept.
    bool ReuseOrAlloc(int32_t n);
    // Points at a new block of length n (text undefined) WITHOUT releasing
    // the old one; for use after DetachData or on a fresh string.
    bool Alloc(int32_t n);
    bool MakeUnique();

protected:
    ZStringHolder() : m_text(EmptyText()) {}
    explicit ZStringHolder(Unit* text) : m_text(text) {}
    ~ZStringHolder() { // empty strings, the most common, need no call
        if (!ZStringIsSharedEmpty(Header())) ZStringBlockRelease(Header());
    }
    ZStringHolder(const ZStringHolder&) = delete;
    ZStringHolder& operator=(const ZStringHolder&) = delete;

    static Unit* EmptyText() { return static_cast<Unit*>(ZStringTextOf(ZStringEmptyHeader())); }
    void Take(ZStringHeader* h); // releases the own block, then points at h
    bool InsideOwnBlock(const Unit* p) const;
    // Takes a new block of exactly `length` units copied from data; nothing
    // for null data or a negative length; the shared empty when memory fails.
    void TakeCopy(const Unit* data, int32_t length);
    // out takes a new block of `count` units from `start` (out may be this
    // holder); the shared empty for a count <= 0 or when memory fails.
    void CopyRangeTo(ZStringHolder& out, int32_t count, int32_t start) const;
    void SwapText(ZStringHolder& other) {
        Unit* t = m_text;
        m_text = other.m_text;
        other.m_text = t;
    }

    Unit* m_text;
};
