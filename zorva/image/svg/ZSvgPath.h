// Drawing the path element and mapping user units to the canvas.
#pragma once

#include "ZSvg.h"

// User units to canvas pixels: (x - minX) * sx, (y - minY) * sy.
struct ZSvgMapping {
    float minX, minY, sx, sy;
};

inline ZSvgPoint ZSvgMapPoint(const ZSvgMapping& m, float x, float y) {
    return ZSvgPoint{(x - m.minX) * m.sx, (y - m.minY) * m.sy};
}

// Draws the path data d[0, end) subpath by subpath, each filled on its own.
void ZSvgDrawPath(ZSvgCanvas* canvas, const ZSvgStyle& style, const ZSvgMapping& map, const char* d,
                  const char* end);
