// The decoded planes of a "VP8 " key frame, before colour conversion.
#pragma once

#include "ZBytes.h"

#include <cstdint>

// Y (width x height), then U and V ((width + 1) / 2 x (height + 1) / 2
// each), rows from the top, the macroblock padding cut off.
bool ZVp8DecodePlanes(const uint8_t* payload, int32_t size, ZBytes* planes, int32_t* width,
                      int32_t* height);
