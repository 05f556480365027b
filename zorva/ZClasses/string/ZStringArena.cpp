/*
 * Packs strings and byte buffers into large slabs, so a small text costs an advance of m_used
 * instead of an allocation. Make and MakeBytes size a block, Fits decides whether it goes into a
 * slab, Cut places and counts it, and AttachData hands its one reference to the result. The slab's
 * live count joins both sides: the arena holds one while it cuts there, each block another, and
 * whoever drops the last frees the slab. Counts are atomic, but m_slab and m_used are plain, so
 * calls on one arena must not overlap.
 */
#include "ZStringArena.h"

#include "ZAlloc.h"

#include <cstring>

namespace {

// A slab starts with the count of its live blocks, plus one while the arena
// still cuts from it; each block is preceded by its distance from there.
struct SlabHead {
    int32_t live;
};

constexpr uint64_t kSmallestSlab = 4096;

void DropSlab(char* slab) {
    auto* head = reinterpret_cast<SlabHead*>(slab);
    if (__atomic_sub_fetch(&head->live, 1, __ATOMIC_ACQ_REL) == 0) ZFreeLargeBlock(slab);
}

} // namespace

// The upper clamp keeps every distance from the slab's start within the uint32_t stored before a
// header.
ZStringArena::ZStringArena(uint64_t slabBytes, bool fillAhead)
    : m_slabBytes(slabBytes < kSmallestSlab          ? kSmallestSlab
                  : slabBytes > uint64_t(UINT32_MAX) ? uint64_t(UINT32_MAX)
                                                     : slabBytes),
      m_slabs(m_slabBytes, fillAhead) {}

ZStringArena::~ZStringArena() {
    if (m_slab) DropSlab(m_slab);
}

char* ZStringArena::Room(uint64_t bytes) {
    if (!m_slab || m_slabBytes - m_used < bytes) {
        // Filled from end to end right away.
        auto* slab = static_cast<char*>(m_slabs.Take());
        if (!slab) return nullptr;
        reinterpret_cast<SlabHead*>(slab)->live = 1;
        // Let go only once the new slab is there: after a failed Take the arena keeps the room it
        // has left.
        if (m_slab) DropSlab(m_slab);
        m_slab = slab;
        m_used = sizeof(SlabHead);
    }
    char* at = m_slab + m_used;
    m_used += bytes;
    return at;
}

// The room of a block: the distance before its header, the header and its
// payload, and room to move the header up to its alignment.
uint64_t ZStringArena::Total(uint64_t bytes, uint64_t align) {
    // A 5-character text needs 12 + 5 + 1 = 18 bytes, so 4 + 18 rounded up to 24.
    return (sizeof(uint32_t) + bytes + (align - 4) + 3) & ~uint64_t(3); // headers stay 4-aligned
}

bool ZStringArena::Fits(uint64_t bytes, uint64_t align) const {
    // With this limit a block fits any fresh slab, and the tail Room gives up stays below a
    // quarter. A 4096-byte slab takes texts of up to 1003 characters.
    return Total(bytes, align) <= (m_slabBytes - sizeof(SlabHead)) / 4;
}

void* ZStringArena::Cut(uint64_t bytes, uint64_t align) {
    char* block = Room(Total(bytes, align));
    if (!block) return nullptr;
    if ((uintptr_t(block) + sizeof(uint32_t)) % align) block += 4;
    // Relaxed is enough, as the arena's own count keeps the slab from reaching zero meanwhile.
    __atomic_add_fetch(&reinterpret_cast<SlabHead*>(m_slab)->live, 1, __ATOMIC_RELAXED);
    auto distance = uint32_t(block - m_slab);
    memcpy(block, &distance, sizeof distance);
    return block + sizeof distance;
}

bool ZStringArena::Make(ZString& out, const char* data, int32_t length) {
    if (length < 0) return false;
    if (length == 0) {
        out.Reset();
        return true;
    }
    uint64_t bytes = sizeof(ZStringHeader) + uint64_t(length) + 1;
    if (!Fits(bytes, 4)) {
        ZString own = ZString::FromData(data, length);
        if (own.IsNull()) return false;
        out = static_cast<ZString&&>(own);
        return true;
    }
    auto* h = static_cast<ZStringHeader*>(Cut(bytes, 4));
    if (!h) return false;
    h->refCount = 1 | kZStringInArena;
    h->length = length;
    h->capacity = length;
    char* text = static_cast<char*>(ZStringTextOf(h));
    memcpy(text, data, size_t(length));
    text[length] = 0;
    // The old block of out is released only here, after the copy, so data may lie inside it.
    out.AttachData(text);
    return true;
}

bool ZStringArena::MakeBytes(ZBytes& out, const uint8_t* data, int32_t size) {
    if (size < 0) return false;
    if (size == 0) {
        out.Clear();
        return true;
    }
    uint64_t bytes = sizeof(ZBytesHeader) + uint64_t(size);
    if (!Fits(bytes, 8)) {
        ZBytes own = ZBytes::FromData(data, uint32_t(size));
        if (own.IsNull()) return false;
        out = static_cast<ZBytes&&>(own);
        return true;
    }
    auto* h = static_cast<ZBytesHeader*>(Cut(bytes, 8));
    if (!h) return false;
    h->refCount.store(1 | kZBytesInArena, std::memory_order_relaxed);
    h->size = size;
    auto* payload = reinterpret_cast<uint8_t*>(h + 1);
    memcpy(payload, data, size_t(size));
    out.AttachData(payload);
    return true;
}

void ZStringArenaRelease(void* header) {
    uint32_t distance;
    memcpy(&distance, static_cast<char*>(header) - sizeof distance, sizeof distance);
    // With a header at slab + 8 the stored distance is 4, and 8 - 4 - 4 leads back to the slab's
    // start.
    DropSlab(static_cast<char*>(header) - sizeof distance - distance);
}
