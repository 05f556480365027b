#include "ZSysMemory.h"

#include <sys/mman.h>

namespace {

constexpr uint64_t kHugePage = 2u << 20;

} // namespace

void ZSysAdviseLargePages(void* block, uint64_t size) {
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHugePage - 1);
    if (!block || end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
