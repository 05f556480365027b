// The image-stream layer of the lossless decoder: transforms around one
// entropy-coded image, and entropy-coded images themselves. Arrays are
// ARGB (alpha in bits 24-31), allocated with ZMalloc; the caller frees them
// with ZFree. Null on any refusal or damaged data.
#pragma once

#include "ZBitReader.h"

#include <cstdint>

// Transforms, the main image, then the inverse transforms.
uint32_t* ZVp8lDecodeImageStream(ZBitReader* reader, int32_t width, int32_t height,
                                 const uint8_t* payload, int32_t payloadSize);
// One entropy-coded image; only the main image has meta prefix codes.
uint32_t* ZVp8lDecodeEntropyImage(ZBitReader* reader, int32_t width, int32_t height, bool mainImage,
                                  const uint8_t* payload, int32_t payloadSize);

// Prefix-code groups of one image may take at most this much memory.
constexpr int64_t kZVp8lMaxGroupBytes = int64_t(256) << 20;
