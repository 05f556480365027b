// The size arithmetic shared by the PNG strike formats.
#pragma once

#include "ZColourGlyph.h"

// The ppem a font size asks for (unitsPerEm x scale, rounded); 0 when the
// font has no unitsPerEm, the glyph is 0 (never drawn from a strike) or
// the scale is not a usable size.
int32_t ZFontStrikeTarget(const ZFontInfo* font, int32_t glyph, float scale);
// Decodes a strike's PNG scaled from strikePpem to the font size: *factor
// is the scale applied; false when the image does not decode.
bool ZFontDecodeStrike(const ZFontInfo* font, const uint8_t* png, uint32_t length,
                       int32_t strikePpem, float scale, ZColourImage* out, float* factor);
