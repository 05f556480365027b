// Memory hints of the platform layer.
#pragma once

#include <cstdint>

// A large block about to be filled from end to end (a record table read at
// start-up): the system may back it with large pages, which spares most of
// the page faults of the first writes. Only a hint: nothing happens for
// blocks under a few megabytes or where the system has no such pages.
void ZSysAdviseLargePages(void* block, uint64_t size);
