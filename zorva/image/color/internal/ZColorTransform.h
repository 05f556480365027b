// The transform both converters build: three input curves of 256 linear
// values, a 3x3 matrix to linear sRGB, and the sRGB output encoding.
#pragma once

#include <cstdint>

struct ZColorTransform {
    float curves[3][256];
    float matrix[9]; // row-major
};

constexpr float kZSrgbMidGrey = 0.2158605f; // the sRGB curve at code 128

float ZSrgbDecode(int32_t code);
void ZFillSrgbCurve(float* curve);
// Power gamma with code 0 -> 0 and 255 -> 1.
void ZFillPowerCurve(float* curve, double gamma);
// Matrix within 0.02 of the identity and every curve within 0.015 of sRGB
// at code 128: converting would change nothing measurable.
bool ZColorTransformIsIdentity(const ZColorTransform& t);
void ZColorTransformApply(const ZColorTransform& t, uint8_t* pixels, int64_t pixelCount);
