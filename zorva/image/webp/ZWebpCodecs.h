// The payload decoders the container hands its chunks to. Each returns
// false without a message on a refused or damaged payload.
#pragma once

#include "ZBytes.h"

#include <cstdint>

// One "VP8 " key frame to RGBA (alpha 255), rows from the top.
bool ZVp8Decode(const uint8_t* payload, int32_t size, ZBytes* pixels, int32_t* width,
                int32_t* height);
// One "VP8L" payload to RGBA, rows from the top.
bool ZVp8lDecode(const uint8_t* payload, int32_t size, ZBytes* pixels, int32_t* width,
                 int32_t* height);
// Writes the alpha plane of one "ALPH" payload into byte 3 of each of the
// width x height RGBA pixels, row by row as it is decoded: a damaged
// payload may leave some rows written.
bool ZWebpApplyAlpha(const uint8_t* payload, int32_t size, int32_t width, int32_t height,
                     uint8_t* pixels);
