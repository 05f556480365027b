// From decoded sample strips to RGBA: the colour model the file declares
// (JFIF, the Adobe APP14 transform flag, component ids) and the conversion
// path the sampling allows.
#pragma once

#include "ZBytes.h"

#include <cstdint>

class ZJpegFile;
struct ZJpegFrame;

enum ZJpegColourModel : int32_t {
    kZJpegGrey,
    kZJpegYCbCr,
    kZJpegRgb,  // three components stored as R, G, B
    kZJpegCmyk, // Adobe CMYK, stored inverted
    kZJpegYcck, // Y, Cb, Cr and inverted K
};

// One component is grey. Three are YCbCr with a JFIF segment; otherwise the
// Adobe transform 0 means RGB and any other YCbCr; without either, the ids
// 'R', 'G', 'B' mean RGB. Four are YCCK with Adobe transform 2, else CMYK.
ZJpegColourModel ZJpegColourModelOf(const ZJpegFile& file, const ZJpegFrame& frame);

// How three YCbCr planes may go through the row converter: chroma halved
// in either direction, or the nearest-sample table path.
struct ZJpegRowPath {
    bool use;
    bool halfWide;
    bool halfHigh;
};

// Sequential frames: component 0 at the largest factors and both chroma
// components, in each direction, at the full factor or both at half of it.
ZJpegRowPath ZJpegSequentialRowPath(const ZJpegFrame& frame);
// Progressive frames: all components at the largest factors, or luma 2 x 1
// or 2 x 2 with both chroma components at 1 x 1.
ZJpegRowPath ZJpegProgressiveRowPath(const ZJpegFrame& frame);

// The picture, width x height x 4 bytes R, G, B, A, left as it comes for
// the MCU rows to fill; false when memory fails.
bool ZJpegAllocateRgba(const ZJpegFrame& frame, ZBytes* rgba);
// The picture rows of MCU row `mcuRow` from the frame's strips, which hold
// that MCU row, into `rgba` (the whole picture).
void ZJpegMcuRowToRgba(const ZJpegFrame& frame, ZJpegColourModel model, ZJpegRowPath row,
                       int32_t mcuRow, uint8_t* rgba);
