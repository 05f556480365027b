// The frame geometry both decoders work from: components with their
// sampling factors and block counts, the MCU grid, and one sample plane per
// component. Every size is checked before anything is allocated.
#pragma once

#include <cstdint>

class ZJpegFile;

struct ZJpegComponent {
    uint8_t id, h, v, tq;
    uint8_t td, ta;       // entropy tables from the scan header
    int32_t blocksPerRow; // H x MCU columns
    int32_t blockRows;    // V x MCU rows
    uint8_t* plane;       // 8 x blocksPerRow by 8 x blockRows samples
};

struct ZJpegFrame {
    int32_t width, height, count;
    int32_t hmax, vmax, mcuCols, mcuRows;
    ZJpegComponent comp[4];

    ZJpegFrame() = default;
    ~ZJpegFrame() { FreePlanes(); }
    ZJpegFrame(const ZJpegFrame&) = delete;
    ZJpegFrame& operator=(const ZJpegFrame&) = delete;

    int32_t PlaneStride(int32_t c) const { return comp[c].blocksPerRow * 8; }
    // One plane per component, each sample set to `fill` (left as it comes
    // when negative); false when memory fails.
    bool AllocatePlanes(int32_t fill);
    void FreePlanes();
};

// The checks both decoders make before anything else: a loaded file, sizes
// within 2^28 pixels, 8-bit samples, 1, 3 or 4 components, a frame segment
// that holds them, factors 1..4 and quantisation table numbers up to 3.
// Fills the geometry (a single component at 1 x 1); no plane yet.
bool ZJpegReadFrame(const ZJpegFile& file, ZJpegFrame* frame);
