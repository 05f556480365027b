// The table path of the colour conversion: any sampling, every colour
// model. Each pixel takes the nearest stored sample of each component
// (column x H / Hmax, row y V / Vmax, no interpolation); YCbCr and YCCK go
// through the process-wide tables (ZJpegYCbCrToRgb's values), CMYK and
// YCCK are then scaled by K / 255.
#pragma once

#include "ZJpegColourOut.h"

#include <cstdint>

struct ZJpegFrame;

// Picture rows [first, first + rows) of the MCU row the frame's strips
// hold, into `out` (the first of those rows).
void ZJpegTableRows(const ZJpegFrame& frame, ZJpegColourModel model, int32_t first, int32_t rows,
                    uint8_t* out);
