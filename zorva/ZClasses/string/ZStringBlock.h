// The counted text block behind ZString and ZWString: a 12-byte header
// followed by capacity + 1 units of text. One static, read-only block is
// the shared empty; it is never counted, written or freed.
#pragma once

#include <cstdint>

struct ZStringHeader {
    int32_t refCount; // atomic add/subtract only; -1 on the shared empty
    int32_t length;   // units of text, terminator not counted
    int32_t capacity; // units of room, terminator not counted
};

static_assert(sizeof(ZStringHeader) == 12, "the text follows a 12-byte header");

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
int32_t ZStringBlockRefs(const ZStringHeader* h);
void ZStringBlockAddRef(ZStringHeader* h);
// Drops one reference (never of the shared empty); frees on the last.
void ZStringBlockRelease(ZStringHeader* h);
// True when this holder alone owns the block (never the shared empty).
inline bool ZStringBlockIsUnique(const ZStringHeader* h) {
    return ZStringBlockRefs(h) == 1;
}
// Growth rule: total + total / 2 when within limit, else total.
int32_t ZStringGrowCapacity(int32_t total, int32_t limit);
