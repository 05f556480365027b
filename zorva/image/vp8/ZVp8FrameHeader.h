// The frame-level values of a VP8 key frame, read from the start of its
// first partition.
#pragma once

#include "ZVp8BoolDecoder.h"

#include <cstdint>

struct ZVp8Segmentation {
    bool enabled = false;
    bool updateMap = false;
    bool absolute = false;      // values replace the frame's, else add to them
    int8_t quantiser[4] = {};   // 0 when not sent
    int8_t filterLevel[4] = {}; // 0 when not sent
    uint8_t mapProbs[3] = {255, 255, 255};
};

struct ZVp8FrameHeader {
    int32_t width = 0;
    int32_t height = 0;
    ZVp8Segmentation segments;
    bool simpleFilter = false;
    int32_t filterLevel = 0; // 0..63
    int32_t sharpness = 0;   // 0..7
    bool deltaAdjust = false;
    int32_t intraDelta = 0; // reference-frame delta of intra macroblocks
    int32_t bpredDelta = 0; // mode delta of B_PRED macroblocks
    int32_t partitionCount = 1;
    int32_t baseQ = 0;
    int32_t yDcDelta = 0;
    int32_t y2DcDelta = 0;
    int32_t y2AcDelta = 0;
    int32_t uvDcDelta = 0;
    int32_t uvAcDelta = 0;
    bool skipEnabled = false;
    uint32_t skipProb = 0;
    uint8_t coeffProbs[4][8][3][11] = {};
};

// Reads everything from the colour-space bit up to the skip probability;
// false for colour space 1.
bool ZVp8ReadFrameHeader(ZVp8BoolDecoder* d, ZVp8FrameHeader* h);
