// One tile group: its tiles are decoded in order; after the frame's last
// tile the CDFs are carried over, the in-loop filters run and the frame is
// complete.
#pragma once

#include <cstdint>

struct ZAv1DecoderState;
struct ZAv1DecodeObserver;

// False for a malformed group, a tile that ran past its data or a failing
// filter stage. `frameDone` is set after the frame's last tile.
bool ZAv1DecodeTileGroup(ZAv1DecoderState* s, const uint8_t* data, int64_t size,
                         const ZAv1DecodeObserver* observer, bool* frameDone);
