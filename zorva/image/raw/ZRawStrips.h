// The last resort for TIFF-structured camera data: uncompressed colour
// filter array or linear raw samples (8 or 16 bits, in strips) of the first
// directory, scaled to 8 bits and demosaicked. No black level, white
// balance, colour matrix or tone curve.
#pragma once

#include "ZBytes.h"

#include <cstdint>

// True with width, height and width x height x 4 RGBA bytes.
bool ZDecodeRawStrips(const uint8_t* data, int64_t length, int32_t* width, int32_t* height,
                      ZBytes* pixels);
