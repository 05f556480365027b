// The stack wipe: a frame as deep as the kernels' frames, zeroed.
#include "ZStackWipe.h"

#include "ZSecureZero.h"

#include <cstdint>

__attribute__((noinline)) void ZWipeStackBelow() {
    uint8_t area[4096];
    ZSecureZero(area, sizeof area);
}
