/*
 * Turns the decoded frame into a ZAv1Image. ZAv1OutputImage fills in sizes and colour description,
 * then TakePlane packs each plane's rows tightly and passes its block to the image. Samples come
 * from FilteredFrame if present, else CurrFrame, but end up in CurrFrame's block, whose pointer
 * the state gives up, so a plane can be taken only once.
 */
#include "ZAv1Output.h"

#include "ZAv1Decode.h"
#include "ZAv1DecoderState.h"

#include <cstring>

namespace {

// The filtered plane (or the current one itself) row by row into the
// current plane's block at row stride `width`: rows only move towards the
// start, never over a row still to be read.
bool TakePlane(ZAv1DecoderState* s, int plane, ZAv1Image* image) {
    int subX = plane ? s->seq.subsampling_x : 0;
    int subY = plane ? s->seq.subsampling_y : 0;
    // Odd sizes round up: 101 luma columns give 51 chroma columns.
    int32_t width = (s->UpscaledWidth + subX) >> subX;
    int32_t height = (s->FrameHeight + subY) >> subY;
    int64_t bytes = int64_t(width) * height * 2;
    uint16_t* dst = s->CurrFrame[plane];
    if (!dst || bytes > 2147483646) return false;
    const uint16_t* src = s->FilteredFrame[plane] ? s->FilteredFrame[plane] : dst;
    // memmove, because a row can overlap its new place: with width 100 and stride 128, row 1 moves
    // from sample 128 to 100.
    for (int32_t y = 0; y < height; y++)
        memmove(dst + int64_t(y) * width, src + int64_t(y) * s->PlaneStride[plane],
                size_t(width) * 2);
    ZBytes out;
    out.AttachData(reinterpret_cast<uint8_t*>(dst));
    s->CurrFrame[plane] = nullptr;
    out.Truncate(uint32_t(bytes));
    image->planeWidth[plane] = width;
    image->planeHeight[plane] = height;
    image->planeStride[plane] = width;
    image->planes[plane] = static_cast<ZBytes&&>(out);
    return true;
}

} // namespace

// On false, planes before the failing one have already moved to the image.
bool ZAv1OutputImage(ZAv1DecoderState* s, ZAv1Image* image) {
    const ZAv1SequenceHeader& q = s->seq;
    image->width = s->UpscaledWidth;
    image->height = s->FrameHeight;
    image->renderWidth = s->RenderWidth;
    image->renderHeight = s->RenderHeight;
    image->bitDepth = q.BitDepth;
    image->monochrome = q.mono_chrome;
    image->subsamplingX = q.mono_chrome ? 0 : q.subsampling_x;
    image->subsamplingY = q.mono_chrome ? 0 : q.subsampling_y;
    image->chromaSamplePosition = q.chroma_sample_position;
    image->colorPrimaries = q.color_primaries;
    image->transferCharacteristics = q.transfer_characteristics;
    image->matrixCoefficients = q.matrix_coefficients;
    image->colorRange = q.color_range;
    for (int plane = 0; plane < q.NumPlanes; plane++)
        if (!TakePlane(s, plane, image)) return false;
    return true;
}
