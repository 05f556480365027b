/*
 * Reads the frame geometry from a parsed JPEG file and manages the sample planes the decoder
 * writes into. ZJpegReadFrame must succeed first, since it sets the component count and the block
 * counts that size the planes. Each plane holds one MCU row, to be reused down the picture, and
 * FreePlanes releases them all.
 */
#include "ZJpegFrame.h"
#include "ZAlloc.h"
#include "ZImageEndian.h"
#include "ZJpegFile.h"

#include <cstring>

namespace {

constexpr int64_t kMaxPixels = 0x10000000;
constexpr int64_t kMaxPlaneBytes = 0x40000000;

} // namespace

bool ZJpegFrame::AllocatePlanes() {
    for (int32_t c = 0; c < count; c++) {
        int64_t bytes = int64_t(PlaneStride(c)) * comp[c].v * 8;
        comp[c].plane = static_cast<uint8_t*>(ZMalloc(uint64_t(bytes)));
        // Planes already allocated stay in place on failure, for FreePlanes to release.
        if (!comp[c].plane) return false;
    }
    return true;
}

// Greys the rest of the current MCU row from column `from`, keeping the first `skip` blocks of
// that MCU. Blocks count in component order: with luma 2 x 2 and chroma 1 x 1, skip = 4 keeps the
// luma and greys both chroma blocks.
void ZJpegFrame::FillGrey(int32_t from, int32_t skip) {
    for (int32_t mx = from; mx < mcuCols; mx++) {
        int32_t block = 0;
        for (int32_t c = 0; c < count; c++) {
            const ZJpegComponent& k = comp[c];
            int32_t stride = PlaneStride(c);
            for (int32_t by = 0; by < k.v; by++)
                for (int32_t bx = 0; bx < k.h; bx++, block++) {
                    if (mx == from && block < skip) continue;
                    uint8_t* at = k.plane + int64_t(by * 8) * stride + (mx * k.h + bx) * 8;
                    for (int32_t row = 0; row < 8; row++)
                        memset(at + int64_t(row) * stride, 128, 8);
                }
        }
    }
}

void ZJpegFrame::FreePlanes() {
    // Covers all four slots whatever the count is; unused ones are null after ZJpegReadFrame.
    for (int32_t c = 0; c < 4; c++) {
        ZFree(comp[c].plane);
        comp[c].plane = nullptr;
    }
}

bool ZJpegReadFrame(const ZJpegFile& file, ZJpegFrame* frame) {
    // Overwrites the plane pointers without freeing them, so a reused frame needs FreePlanes
    // first.
    memset(frame->comp, 0, sizeof frame->comp);
    frame->count = 0;
    if (!file.IsLoaded() || file.Width() == 0 || file.Height() == 0) return false;
    if (int64_t(file.Width()) * file.Height() > kMaxPixels || file.Precision() != 8) return false;
    int32_t count = file.ComponentCount();
    if (count != 1 && count != 3 && count != 4) return false;
    const ZJpegSegment* sof = file.FindSegment(file.FrameMarker());
    if (!sof || sof->payload.Size() < 6 + 3 * count) return false;
    frame->width = file.Width();
    frame->height = file.Height();
    frame->hmax = frame->vmax = 1;
    for (int32_t c = 0; c < count; c++) {
        const uint8_t* p = sof->payload.Data() + 6 + 3 * c;
        ZJpegComponent& k = frame->comp[c];
        k.id = p[0];
        k.h = p[1] >> 4;
        k.v = p[1] & 15;
        k.tq = p[2];
        if (k.h < 1 || k.h > 4 || k.v < 1 || k.v > 4 || k.tq > 3) return false;
        // A lone component is never interleaved: its MCU is one block and it
        // covers the picture, whatever factors it declares.
        if (count == 1) k.h = k.v = 1;
        if (k.h > frame->hmax) frame->hmax = k.h;
        if (k.v > frame->vmax) frame->vmax = k.v;
    }
    // Rounded up to whole MCUs: width 100 with hmax 2 gives 115 / 16 = 7 columns, 112 pixels.
    frame->mcuCols = (frame->width + 8 * frame->hmax - 1) / (8 * frame->hmax);
    frame->mcuRows = (frame->height + 8 * frame->vmax - 1) / (8 * frame->vmax);
    for (int32_t c = 0; c < count; c++) {
        ZJpegComponent& k = frame->comp[c];
        k.blocksPerRow = k.h * frame->mcuCols;
        k.blockRows = k.v * frame->mcuRows;
        if (int64_t(k.blocksPerRow) * k.blockRows * 64 > kMaxPlaneBytes) return false;
    }
    // Set last, so a failed read leaves the count at 0.
    frame->count = count;
    return true;
}
