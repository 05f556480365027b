/*
 * Forwards each request to the allocator in the current thread's slot, and puts global new and
 * delete on top of the same functions. Calls that hand out memory start the runtime first if it is
 * not running, while releasing calls only look the slot up. If the slot yields no allocator,
 * requests return null and releases do nothing. Plain and aligned blocks are two separate
 * families, each with its own release function.
 */
#include "ZAlloc.h"

#include "ZAllocatorSlot.h"
#include "ZRuntime.h"
#include "ZSysFile.h"
#include "ZSysMemory.h"
#include "ZThreadLocals.h"

#include <cstdlib>
#include <new>

namespace {

inline ZAllocator* ThreadAllocator() {
    return ZAllocatorSlot::Get(ZThreadLocals::Current().allocatorSlot);
}

inline ZAllocator* StartedThreadAllocator() {
    if (!ZRuntime::IsStarted()) ZRuntime::Init();
    return ThreadAllocator();
}

} // namespace

void* ZMalloc(uint64_t size) {
    ZAllocator* a = StartedThreadAllocator();
    return a ? a->Alloc(size ? size : 1) : nullptr;
}

void* ZCalloc(int32_t count, uint64_t size) {
    uint64_t total = 0;
    // count is tested before the cast, which would turn -1 into 2^64 - 1. The product serves only
    // this check; the allocator is given both factors.
    if (count <= 0 || size == 0 || __builtin_mul_overflow(uint64_t(count), size, &total))
        return nullptr;
    ZAllocator* a = StartedThreadAllocator();
    return a ? a->Calloc(count, size) : nullptr;
}

void* ZRealloc(void* p, uint64_t size) {
    if (!p) return ZMalloc(size);
    ZAllocator* a = nullptr;
    // Freeing skips the runtime start, as in ZFree.
    if (size == 0) {
        if ((a = ThreadAllocator())) a->Free(p);
        return nullptr;
    }
    a = StartedThreadAllocator();
    return a ? a->Realloc(p, size) : nullptr;
}

void ZFree(void* p) {
    if (!p) return;
    if (ZAllocator* a = ThreadAllocator()) a->Free(p);
}

void* ZMallocAligned(uint64_t size, uint64_t alignment) {
    ZAllocator* a = StartedThreadAllocator();
    return a ? a->AllocAligned(size, alignment) : nullptr;
}

void ZFreeAligned(void* p) {
    if (!p) return;
    if (ZAllocator* a = ThreadAllocator()) a->FreeAligned(p);
}

void* ZMallocLargeBlock(uint64_t size) {
    uint64_t page = ZSysLargePageBytes();
    // Small blocks take the aligned path too, so that ZFreeLargeBlock can release either kind the
    // same way.
    if (size < page) return ZMallocAligned(size, 16);
    if (size > kZAllocMaxSize) return nullptr;
    // The mask needs page to be a power of two: with 2 MiB pages, 5 MiB becomes 6 MiB. The size
    // limit is tested first because a size near 2^64 would wrap to a small one here.
    uint64_t whole = (size + page - 1) & ~(page - 1);
    void* p = ZMallocAligned(whole, page);
    // This is advice only: no outcome is checked, and p is returned either way.
    if (p) ZSysAdviseLargePages(p, whole);
    return p;
}

void ZFreeLargeBlock(void* p) {
    ZFreeAligned(p);
}

// Global new and delete go through the front end. They live in this file so
// that linking the front end always brings them along, ahead of any other
// definition (a sanitizer runtime's, say). A throwing new never returns
// null: without exceptions, failing loudly is the only sound outcome.

namespace {

// Writes a fixed text straight to stderr, because a message that needed memory could come back
// into operator new and fail again.
[[noreturn]] void OutOfMemory() {
    static const char kMessage[] = "fatal: out of memory in operator new\n";
    ZSysWrite(ZSysStderr(), kMessage, sizeof kMessage - 1);
    abort();
}

inline void* NewOrAbort(std::size_t n) {
    void* p = ZMalloc(n ? n : 1);
    if (!p) OutOfMemory();
    return p;
}

// Aligned new may ask for less than the aligned path's minimum.
inline uint64_t AlignmentOf(std::align_val_t a) {
    // An align_val_t of 4 is below the 8 that ZMallocAligned requires, so it is raised to 16,
    // while 64 passes unchanged.
    auto v = static_cast<uint64_t>(a);
    return v < 16 ? 16 : v;
}

inline void* NewAlignedOrAbort(std::size_t n, std::align_val_t a) {
    void* p = ZMallocAligned(n ? n : 1, AlignmentOf(a));
    if (!p) OutOfMemory();
    return p;
}

} // namespace

void* operator new(std::size_t n) {
    return NewOrAbort(n);
}
void* operator new[](std::size_t n) {
    return NewOrAbort(n);
}
// The nothrow forms hand null back to the caller instead of ending the process.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return ZMalloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return ZMalloc(n ? n : 1);
}

void* operator new(std::size_t n, std::align_val_t a) {
    return NewAlignedOrAbort(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return NewAlignedOrAbort(n, a);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return ZMallocAligned(n ? n : 1, AlignmentOf(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return ZMallocAligned(n ? n : 1, AlignmentOf(a));
}

// The sized forms below drop the size, since ZFree takes the pointer alone.
void operator delete(void* p) noexcept {
    ZFree(p);
}
void operator delete[](void* p) noexcept {
    ZFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    ZFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    ZFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    ZFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    ZFree(p);
}

// These must stay apart from the plain forms: an aligned pointer is not the start of its
// underlying block, so ZFree would pass on an address that Alloc did not return.
void operator delete(void* p, std::align_val_t) noexcept {
    ZFreeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    ZFreeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    ZFreeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    ZFreeAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    ZFreeAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    ZFreeAligned(p);
}
