// The system random generator of the platform layer.
#pragma once

#include <cstdint>

// Fills count bytes from the kernel's generator. False for a null buffer,
// count <= 0, or when the kernel cannot deliver; there is no weaker fallback.
bool ZSysRandomBytes(void* buffer, int32_t count);
