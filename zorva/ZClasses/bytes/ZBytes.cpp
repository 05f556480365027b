/*
 * Manages counted blocks behind a single data pointer. NewBlock creates a block with count 1,
 * Release drops a reference and frees on the last one, and Take swaps the held block for another.
 * Writing operations check the count first and move to a private copy when the block is shared.
 * The static empty block is neither counted nor freed, so code that touches a count tests for it
 * first.
 */
#include "ZBytes.h"

#include "ZAlloc.h"
#include "ZStringArena.h"

#include <cstring>

// Masked with kZBytesRefMask, -1 reads as 0x3fffffff, so IsUnique is false here and the in-place
// paths it guards leave this block alone.
ZBytesEmptyBlock gZBytesEmpty = {{{-1}, 0}};

uint8_t* ZBytes::NewBlock(int32_t size) {
    if (size <= 0 || size > ZBytesMaxSize) return nullptr;
    auto* h = static_cast<ZBytesHeader*>(ZMalloc(sizeof(ZBytesHeader) + uint64_t(size)));
    if (!h) return nullptr;
    h->refCount.store(1, std::memory_order_relaxed);
    h->size = size;
    return reinterpret_cast<uint8_t*>(h + 1);
}

void ZBytes::Release(uint8_t* data) {
    if (data == EmptyData()) return;
    ZBytesHeader* h = HeaderOf(data);
    // fetch_sub returns the old value, so a masked 1 means this was the last reference. An arena
    // block goes from 0x40000001 to 0x40000000 and keeps the flag FreeBlock reads. acq_rel makes
    // other holders' earlier writes visible before the free.
    if ((h->refCount.fetch_sub(1, std::memory_order_acq_rel) & kZBytesRefMask) <= 1) FreeBlock(h);
}

void ZBytes::FreeBlock(ZBytesHeader* h) {
    if (h->refCount.load(std::memory_order_relaxed) & kZBytesInArena)
        ZStringArenaRelease(h);
    else
        ZFree(h);
}

// Takes over the reference data already carries and adds none. Passing the block already held
// would drop its own reference, so callers rule that out or raise the count first.
void ZBytes::Take(uint8_t* data) {
    uint8_t* old = m_data;
    m_data = data ? data : EmptyData();
    Release(old);
}

ZBytes::ZBytes(const ZBytes& source) : m_data(source.m_data) {
    if (!IsNull()) Header()->refCount.fetch_add(1, std::memory_order_relaxed);
}

ZBytes& ZBytes::operator=(ZBytes&& other) noexcept {
    if (this != &other) {
        Take(other.m_data);
        other.m_data = EmptyData();
    }
    return *this;
}

ZBytes& ZBytes::Assign(const ZBytes& other) {
    if (m_data == other.m_data) return *this;
    // Counted before Take, which hands this reference to the value.
    if (!other.IsNull()) other.Header()->refCount.fetch_add(1, std::memory_order_relaxed);
    Take(other.m_data);
    return *this;
}

void ZBytes::Clear() {
    Take(nullptr);
}

ZBytes ZBytes::WithSize(int32_t size, bool zeroFill) {
    ZBytes b;
    if (b.Alloc(size) && zeroFill) memset(b.m_data, 0, size_t(b.Size()));
    return b;
}

ZBytes ZBytes::FromData(const void* data, uint32_t size) {
    ZBytes b;
    if (size > uint32_t(ZBytesMaxSize) || !b.Alloc(int32_t(size))) return b;
    if (data)
        memcpy(b.m_data, data, size);
    else
        memset(b.m_data, 0, size);
    return b;
}

uint8_t ZBytes::ByteAt(uint32_t index) const {
    return index < uint32_t(Size()) ? m_data[index] : 0;
}

ZBytes ZBytes::Slice(int32_t begin, int32_t end) const {
    if (begin < 0 || begin >= end || end > Size()) return ZBytes();
    return FromData(m_data + begin, uint32_t(end - begin));
}

bool ZBytes::Equals(const ZBytes& other) const {
    return Size() == other.Size() && memcmp(m_data, other.m_data, size_t(Size())) == 0;
}

bool ZBytes::Alloc(int32_t size) {
    // Releasing first leaves the shared empty in place, so a failure below needs no cleanup and
    // m_data can be overwritten.
    Take(nullptr);
    if (size == 0) return true;
    uint8_t* data = NewBlock(size);
    if (!data) return false;
    m_data = data;
    return true;
}

bool ZBytes::ReuseOrAlloc(int32_t size) {
    if (size >= 0 && IsUnique() && Size() >= size) return true;
    return Alloc(size);
}

bool ZBytes::MakeUnique() {
    // The empty value reads as heavily shared and would otherwise ask NewBlock for 0 bytes and
    // fail.
    if (IsNull() || Refs() < 2) return true;
    uint8_t* copy = NewBlock(Size());
    if (copy) memcpy(copy, m_data, size_t(Size()));
    Take(copy);
    return copy != nullptr;
}

bool ZBytes::Resize(int32_t size) {
    if (size < 0 || size > ZBytesMaxSize) return false;
    if (size == Size() && (IsNull() || IsUnique())) return true;
    if (size == 0) {
        Clear();
        return true;
    }
    // An arena block is part of a slab and cannot be reallocated alone; it is copied below, as
    // shared blocks are.
    if (!IsNull() && IsUnique() && !InArena()) {
        // In place: a large block grows by remapping instead of a copy.
        auto* h =
            static_cast<ZBytesHeader*>(ZRealloc(Header(), sizeof(ZBytesHeader) + uint64_t(size)));
        if (!h) return false;
        h->size = size;
        m_data = reinterpret_cast<uint8_t*>(h + 1);
        return true;
    }
    uint8_t* data = NewBlock(size);
    if (!data) return false;
    memcpy(data, m_data, size_t(size < Size() ? size : Size()));
    Take(data);
    return true;
}

void ZBytes::Truncate(uint32_t size) {
    if (size >= uint32_t(Size())) return;
    // A shared block is not shortened in place, as that would change its other holders. Its prefix
    // is copied instead, and DetachData passes the copy's reference to Take; if the copy fails,
    // the value becomes empty.
    if (size == 0)
        Clear();
    else if (IsUnique())
        Header()->size = int32_t(size);
    else
        Take(FromData(m_data, size).DetachData());
}

bool ZBytes::WriteAt(int32_t position, const void* source, uint32_t length) {
    auto src = static_cast<const uint8_t*>(source);
    // Noted before MakeUnique, which may replace m_data; a source 4 bytes into the old block is
    // then read 4 bytes into the new one.
    uint8_t* before = m_data;
    bool inside = src >= before && src < before + Size();
    if (!MakeUnique()) return false;
    // Refused rather than skipped, so a caller never takes a lost write for done.
    if (position < 0 || position > Size() || length > uint32_t(Size() - position)) return false;
    if (length == 0) return true;
    if (inside) src = m_data + (src - before); // the bytes moved with the copy
    memmove(m_data + position, src, length);
    return true;
}

void ZBytes::ZeroFill() {
    if (IsNull()) return;
    if (IsUnique())
        memset(m_data, 0, size_t(Size()));
    else
        *this = Zeroed(Size());
}

void ZBytes::SecureRelease() {
    if (IsNull()) return;
    uint8_t* data = DetachData();
    ZBytesHeader* h = HeaderOf(data);
    if ((h->refCount.fetch_sub(1, std::memory_order_acq_rel) & kZBytesRefMask) > 1) return;
    // Volatile stores: the optimiser may not drop them before the free.
    volatile uint8_t* p = data;
    size_t n = size_t(h->size), i = 0;
    for (; i < n && (uintptr_t(p + i) & 7) != 0; i++)
        p[i] = 0;
    // Eight bytes at a time once the address is aligned: 13 bytes from an aligned start take one
    // wide store and five single ones.
    for (; i + 8 <= n; i += 8)
        *reinterpret_cast<volatile uint64_t*>(p + i) = 0;
    for (; i < n; i++)
        p[i] = 0;
    FreeBlock(h);
}

ZBytesHeader* ZBytes::AddRef() {
    if (!IsNull()) Header()->refCount.fetch_add(1, std::memory_order_relaxed);
    return Header();
}

void ZBytes::AttachData(uint8_t* data) {
    Take(data);
}

uint8_t* ZBytes::DetachData() {
    uint8_t* data = m_data;
    m_data = EmptyData();
    return data;
}
