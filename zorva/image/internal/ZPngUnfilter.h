// Unfiltering a picture a few rows at a time, as its data arrives.
#pragma once

#include <cstdint>

// ZPngUnfilterRows for rows that follow already unfiltered ones: `above` is
// the unfiltered row over the first (null for the picture's top row). The
// arguments are trusted: rows >= 1, rowBytes >= 1, distance >= 1. False on a
// bad filter type, with the rows before it done.
bool ZPngUnfilterRowsBelow(const uint8_t* above, const uint8_t* filtered, int32_t rowBytes,
                           int32_t rows, int32_t distance, uint8_t* out);
