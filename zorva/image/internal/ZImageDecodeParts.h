// Front-end decoders with steps of their own.
#pragma once

#include "ZBytes.h"

#include <cstdint>

// Frame 0 on a transparent canvas of the logical screen's size (the frame's
// own pixels when it covers the screen exactly).
bool ZDecodeGifFirstFrame(const uint8_t* data, int32_t length, int32_t* width, int32_t* height,
                          ZBytes* pixels);
// The best entry (largest area, then most bits), else the first other entry
// in index order that decodes; sizes are the decoded picture's own.
bool ZDecodeBestIcon(const uint8_t* data, int32_t length, int32_t* width, int32_t* height,
                     ZBytes* pixels);
