// Expansion of 8-bit RGB and palette rows to RGBA8, the two conversions
// large pictures spend their time in.
#pragma once

#include <cstdint>

// Opaque RGBA from packed RGB; reads exactly 3 × pixels bytes.
void ZPngRgbToRgba(const uint8_t* in, uint8_t* out, int64_t pixels);
// RGBA from palette indexes through a 256-entry table of RGBA words.
void ZPngIndexToRgba(const uint8_t* in, const uint32_t* table, uint8_t* out, int64_t pixels);
// Grey as opaque RGBA.
void ZPngGreyToRgba(const uint8_t* in, uint8_t* out, int64_t pixels);
// Rows of an 8-bit picture of the colour type to RGBA: palette through the
// table, grey and RGB opaque.
void ZPngExpandRows(uint8_t colourType, const uint8_t* rows, int64_t pixels, const uint32_t* table,
                    uint8_t* out);
