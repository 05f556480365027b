// Embedded colour descriptions applied to decoded RGBA pixels, in place,
// so pictures come out in sRGB. Only R, G, B change; alpha is never
// touched. Failures are silent: the pixels stay as decoded.
#pragma once

#include <cstdint>

// An RGB matrix-and-curve ICC profile (v2 or v4); true when converted.
bool ZIccApplyProfile(const uint8_t* profile, int64_t size, uint8_t* pixels, int64_t pixelCount);
// Chromaticities of white and the primaries plus a power gamma; a gamma
// outside (0.01, 32] selects the sRGB curve. True when converted.
bool ZColorApplyPrimaries(double whiteX, double whiteY, double redX, double redY, double greenX,
                          double greenY, double blueX, double blueY, double gamma, uint8_t* pixels,
                          int64_t pixelCount);
bool ZColorDisplayP3ToSrgb(uint8_t* pixels, int64_t pixelCount);
