// ICC profile of a WebP file (the "ICCP" chunk).
#include "ZColorFinderLimits.h"
#include "ZColorManagement.h"
#include "ZColorProfileFinders.h"
#include "ZWebpChunks.h"

void ZApplyWebpColorProfile(const uint8_t* data, int64_t length, uint8_t* pixels, int32_t width,
                            int32_t height) {
    int64_t n = ZColorPixelCount(pixels, width, height);
    // The upper limit makes the cast to int32 below lossless.
    if (n == 0 || !data || length < 20 || length > 0x7fffffff) return;
    ZWebpChunk icc;
    if (!ZWebpFindChunk(data, int32_t(length), "ICCP", &icc)) return;
    // Offset and size come from the file, so their sum is formed in 64 bits and held against
    // length before the pointer is built. A failed check leaves the pixels as decoded.
    if (icc.payloadOffset < 0 || icc.payloadSize < kZIccMinBytes ||
        icc.payloadSize > kZIccMaxBytes || int64_t(icc.payloadOffset) + icc.payloadSize > length)
        return;
    ZIccApplyProfile(data + icc.payloadOffset, icc.payloadSize, pixels, n);
}
