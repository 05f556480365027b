// The 120-entry distance map of the lossless bitstream: short codes name
// nearby (dx, dy) offsets.
#pragma once

#include <cstdint>

// Fills the table once; every caller sees it complete.
void ZVp8lBuildDistanceTable();
// Entry k describes code k + 1: dy << 4 | (8 - dx) & 15.
const uint8_t* ZVp8lDistanceTable();
// Pixels back for a distance code; at least 1.
int32_t ZVp8lDistanceFromCode(int32_t code, int32_t width);
