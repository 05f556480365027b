// The image-stream layer of the lossless decoder: transforms around one
// entropy-coded image, and entropy-coded images themselves. Arrays are
// ARGB (alpha in bits 24-31), allocated with ZMalloc; the caller frees them
// with ZFree. Null or false on any refusal or damaged data.
#pragma once

#include "ZBitReader.h"

#include <cstdint>

// Where a picture's finished rows go, top to bottom in batches of a few
// rows: `rows` holds picture rows first..end-1, `stride` pixels apart, each
// `width` ARGB pixels with every transform undone. False stops the decode.
struct ZVp8lRowSink {
    bool (*rows)(void* context, const uint32_t* rows, int32_t stride, int32_t first, int32_t end);
    void* context;
};

// Called as the pixels of an entropy-coded image are decoded: rows 0..end-1
// are complete. `pixels` holds the last `ringRows` rows of them, row r at
// pixels + (r % ringRows) * width, and at least the rows since the last
// call. False stops the decode.
struct ZVp8lProgress {
    bool (*rowsDone)(void* context, const uint32_t* pixels, int32_t ringRows, int32_t end);
    void* context;
};

// Transforms, the main image, then the inverse transforms, row batch by row
// batch as the main image is decoded. With `payload`, the main image is
// read by the fast reader from the generic reader's position in it.
bool ZVp8lDecodeImageStream(ZBitReader* reader, int32_t width, int32_t height,
                            const uint8_t* payload, int32_t payloadSize, const ZVp8lRowSink& sink);
// One entropy-coded image; only the main image has meta prefix codes.
// `progress`, when given, hears of finished rows as they come; the array
// returned then holds only the last rows, and serves only to be freed.
uint32_t* ZVp8lDecodeEntropyImage(ZBitReader* reader, int32_t width, int32_t height, bool mainImage,
                                  const uint8_t* payload, int32_t payloadSize,
                                  const ZVp8lProgress* progress = nullptr);

// The rows an image decoded with `progress` keeps: enough for the farthest
// and longest back-reference and the rows not yet reported; all of them
// when the image is not taller.
int32_t ZVp8lKeptRows(int32_t width, int32_t height);

// Prefix-code groups of one image may take at most this much memory.
constexpr int64_t kZVp8lMaxGroupBytes = int64_t(256) << 20;
