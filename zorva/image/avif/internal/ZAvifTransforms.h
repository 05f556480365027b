// Whole-picture steps of the AVIF decode on 8-bit RGBA pixels.
#pragma once

#include "ZAvifBoxTree.h"
#include "ZBytes.h"

#include <cstdint>

// The alpha picture's red bytes become the colour picture's alpha over the
// common area; then premultiplied colour is undone when asked. False when
// memory fails.
bool ZAvifMergeAlpha(ZBytes* colour, int32_t width, int32_t height, const ZBytes& alpha,
                     int32_t alphaWidth, int32_t alphaHeight, bool premultiplied);
// Clean aperture crop; an invalid window is ignored (true), a failed
// allocation gives false.
bool ZAvifApplyClap(ZBytes* pixels, int32_t* width, int32_t* height, const ZAvifProperty& clap);
// irot angle 1 (90 degrees anticlockwise), 2 or 3; false when memory fails.
bool ZAvifRotate(ZBytes* pixels, int32_t* width, int32_t* height, int angle);
// imir axis 1 exchanges left and right, axis 0 top and bottom; false when
// memory fails.
bool ZAvifMirror(ZBytes* pixels, int32_t width, int32_t height, int axis);
// The top-left width x height part of a picture with `stride` pixels a row.
bool ZAvifCropTopLeft(ZBytes* pixels, int32_t stride, int32_t width, int32_t height);
