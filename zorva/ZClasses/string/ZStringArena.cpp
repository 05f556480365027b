#include "ZStringArena.h"

#include "ZAlloc.h"

#include <cstring>

namespace {

// A slab starts with the count of its live blocks, plus one while the arena
// still cuts from it; each block is preceded by its distance from there.
struct SlabHead {
    int32_t live;
};

constexpr uint64_t kBlockFront = sizeof(uint32_t) + sizeof(ZStringHeader);
constexpr uint64_t kSmallestSlab = 4096;

uint64_t BlockBytes(int32_t length) {
    return (kBlockFront + uint64_t(length) + 1 + 3) & ~uint64_t(3); // headers stay 4-aligned
}

void DropSlab(char* slab) {
    auto* head = reinterpret_cast<SlabHead*>(slab);
    if (__atomic_sub_fetch(&head->live, 1, __ATOMIC_ACQ_REL) == 0) ZFreeLargeBlock(slab);
}

} // namespace

ZStringArena::ZStringArena(uint64_t slabBytes)
    : m_slabBytes(slabBytes < kSmallestSlab          ? kSmallestSlab
                  : slabBytes > uint64_t(UINT32_MAX) ? uint64_t(UINT32_MAX)
                                                     : slabBytes) {}

ZStringArena::~ZStringArena() {
    if (m_slab) DropSlab(m_slab);
}

char* ZStringArena::Room(uint64_t bytes) {
    if (!m_slab || m_slabBytes - m_used < bytes) {
        // Filled from end to end right away.
        auto* slab = static_cast<char*>(ZMallocLargeBlock(m_slabBytes));
        if (!slab) return nullptr;
        reinterpret_cast<SlabHead*>(slab)->live = 1;
        if (m_slab) DropSlab(m_slab);
        m_slab = slab;
        m_used = sizeof(SlabHead);
    }
    char* at = m_slab + m_used;
    m_used += bytes;
    return at;
}

bool ZStringArena::Make(ZString& out, const char* data, int32_t length) {
    if (length < 0) return false;
    if (length == 0) {
        out.Reset();
        return true;
    }
    uint64_t bytes = BlockBytes(length);
    if (bytes > (m_slabBytes - sizeof(SlabHead)) / 4) {
        ZString own = ZString::FromData(data, length);
        if (own.IsNull()) return false;
        out = static_cast<ZString&&>(own);
        return true;
    }
    char* block = Room(bytes);
    if (!block) return false;
    __atomic_add_fetch(&reinterpret_cast<SlabHead*>(m_slab)->live, 1, __ATOMIC_RELAXED);
    auto distance = uint32_t(block - m_slab);
    memcpy(block, &distance, sizeof distance);
    auto* h = reinterpret_cast<ZStringHeader*>(block + sizeof distance);
    h->refCount = 1 | kZStringInArena;
    h->length = length;
    h->capacity = length;
    char* text = static_cast<char*>(ZStringTextOf(h));
    memcpy(text, data, size_t(length));
    text[length] = 0;
    out.AttachData(text);
    return true;
}

bool ZStringArena::MakeBytes(ZBytes& out, const uint8_t* data, int32_t size) {
    if (size < 0) return false;
    if (size == 0) {
        out.Clear();
        return true;
    }
    // The distance, the header and the bytes, plus room to put the header on
    // an 8-byte boundary.
    uint64_t bytes = sizeof(uint32_t) + sizeof(ZBytesHeader) + uint64_t(size) + 4;
    if (bytes > (m_slabBytes - sizeof(SlabHead)) / 4) {
        ZBytes own = ZBytes::FromData(data, uint32_t(size));
        if (own.IsNull()) return false;
        out = static_cast<ZBytes&&>(own);
        return true;
    }
    char* block = Room((bytes + 3) & ~uint64_t(3));
    if (!block) return false;
    if ((uintptr_t(block) + sizeof(uint32_t)) % 8) block += 4;
    __atomic_add_fetch(&reinterpret_cast<SlabHead*>(m_slab)->live, 1, __ATOMIC_RELAXED);
    auto distance = uint32_t(block - m_slab);
    memcpy(block, &distance, sizeof distance);
    auto* h = reinterpret_cast<ZBytesHeader*>(block + sizeof distance);
    h->refCount.store(1 | kZBytesInArena, std::memory_order_relaxed);
    h->size = size;
    auto* text = reinterpret_cast<uint8_t*>(h + 1);
    memcpy(text, data, size_t(size));
    out.AttachData(text);
    return true;
}

void ZStringArenaRelease(void* header) {
    uint32_t distance;
    memcpy(&distance, static_cast<char*>(header) - sizeof distance, sizeof distance);
    DropSlab(static_cast<char*>(header) - sizeof distance - distance);
}
