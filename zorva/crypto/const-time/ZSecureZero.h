// Wipes keys, secrets and plaintext so that the stores survive optimisation,
// even when the memory is freed or goes out of scope right after.
#pragma once

#include <cstdint>

// Sets `size` bytes at `buffer` to zero. A null buffer or a size of 0 does nothing.
void ZSecureZero(void* buffer, uint64_t size);
