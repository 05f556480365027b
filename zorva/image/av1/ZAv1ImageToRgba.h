// Conversion of a decoded AV1 picture to 8-bit RGBA.
#pragma once

#include "ZAv1Decode.h"
#include "ZBytes.h"

// matrix: an H.273 matrix_coefficients value, or negative for the image's
// own; range: negative for the image's, else non-zero means full range.
bool ZAv1ImageToRgba(const ZAv1Image& image, ZBytes* rgba, int32_t matrix, int32_t range);
