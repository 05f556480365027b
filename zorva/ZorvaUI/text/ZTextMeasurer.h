// Text measurers turn UTF-8 text into one advance per character.
#pragma once

#include "ZString.h"

#include <cstdint>

struct ZGlyphEngine;

struct ZGlyphMeasure {
    uint32_t codePoint;
    uint32_t codePointAgain;
    float advance;
    uint32_t reserved[2]; // 0
};

class ZTextMeasurer {
public:
    virtual ~ZTextMeasurer() = default;
    // engine: a pointer to the engine pointer. Returns the records written.
    virtual int32_t MeasureText(ZGlyphEngine** engine, ZString text, ZGlyphMeasure* out,
                                int32_t maxCount) = 0;
    // Takes the text and lets it go.
    virtual bool AcceptText(ZString text);
};

// Advances from the engine's glyphs; where a lookup fails, half the pixel
// size up to U+007F and the whole pixel size above. One instance serves the
// process and is never destroyed.
class ZGlyphTextMeasurer final : public ZTextMeasurer {
public:
    int32_t MeasureText(ZGlyphEngine** engine, ZString text, ZGlyphMeasure* out,
                        int32_t maxCount) override;
    static ZGlyphTextMeasurer& Instance();
};
