// The allocation front end: every allocation of the process goes through
// these four functions. Sizes are unsigned 64-bit; failures return null.
#pragma once

#include <cstdint>

void* ZMalloc(uint64_t size);
void* ZCalloc(int32_t count, uint64_t size);
void* ZRealloc(void* p, uint64_t size);
void ZFree(void* p);
