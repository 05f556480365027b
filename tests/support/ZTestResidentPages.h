// How many 4 KiB pages of a range are present in memory (mincore), for
// tests of populating and of large-page placement.
#pragma once

#include <cstddef>
#include <sys/mman.h>
#include <vector>

inline size_t ZTestResidentPages(const void* p, size_t size) {
    std::vector<unsigned char> in(size / 4096);
    if (mincore(const_cast<void*>(p), size, in.data()) != 0) return 0;
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}
