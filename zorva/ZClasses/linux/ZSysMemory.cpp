#include "ZSysMemory.h"

#include <cstdint>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr uint64_t kHugePage = 2u << 20;

// The kernel copies our own memory for us (no ptrace permission applies to
// the own process) and reports a fault as a short count.
bool KernelCopy(const iovec* local, unsigned long localCount, const void* source, size_t length) {
    iovec remote{const_cast<void*>(source), length};
    ssize_t n = process_vm_readv(getpid(), local, localCount, &remote, 1, 0);
    return n >= 0 && size_t(n) == length;
}

} // namespace

void ZSysAdviseLargePages(void* block, uint64_t size) {
    if (!block || size < kHugePage) return;
    // Every page the block touches: a block mapped on its own keeps one
    // mapping, which a later growth can still move (mremap) instead of copy.
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

uint64_t ZSysLargePageBytes() {
    return kHugePage;
}

// One write fault per page, taken by this thread: a fault locks only the
// mapping it falls in, where a populate call to the kernel would hold the
// whole address space's lock and stop every thread that maps or unmaps
// meanwhile (malloc growing its heap). An atomic OR of zero writes without
// changing the byte or losing another thread's write to it.
bool ZSysPopulate(void* block, uint64_t size) {
    uintptr_t at = reinterpret_cast<uintptr_t>(block), end = at + size;
    if (!block || size == 0 || end < at) return false;
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    for (at &= ~(page - 1); at < end; at += page)
        __atomic_fetch_or(reinterpret_cast<uint8_t*>(at), uint8_t(0), __ATOMIC_RELAXED);
    return true;
}

bool ZSysReadMemory(void* dest, const void* source, size_t length) {
    if (length == 0) return true;
    if (uintptr_t(source) + length < uintptr_t(source)) return false;
    iovec local{dest, length};
    return KernelCopy(&local, 1, source, length);
}

bool ZSysMemoryReadable(const void* source, size_t length) {
    uintptr_t at = uintptr_t(source);
    if (length == 0 || at + length < at) return false;
    // One scratch block repeated as the landing area: 16 x 512 bytes a call.
    constexpr size_t kScratch = 512, kSlots = 16;
    char scratch[kScratch];
    iovec local[kSlots];
    for (iovec& v : local)
        v = iovec{scratch, kScratch};
    while (length > 0) {
        size_t part = length < kScratch * kSlots ? length : kScratch * kSlots;
        unsigned long slots = (part + kScratch - 1) / kScratch;
        local[slots - 1].iov_len = part - (slots - 1) * kScratch;
        bool ok = KernelCopy(local, slots, reinterpret_cast<const void*>(at), part);
        local[slots - 1].iov_len = kScratch;
        if (!ok) return false;
        at += part;
        length -= part;
    }
    return true;
}
