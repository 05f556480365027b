// The frame geometry both decoders work from: components with their
// sampling factors and block counts, the MCU grid, and one sample strip per
// component that holds one MCU row (decoded, then converted to RGBA while
// it is still in cache). Every size is checked before anything is allocated.
#pragma once

#include <cstdint>

class ZJpegFile;

struct ZJpegComponent {
    uint8_t id, h, v, tq;
    uint8_t td, ta;       // entropy tables from the scan header
    int32_t blocksPerRow; // H x MCU columns
    int32_t blockRows;    // V x MCU rows
    uint8_t* plane;       // one MCU row: 8 x blocksPerRow by 8 x V samples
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
    // One strip per component, left as it comes; false when memory fails.
    bool AllocatePlanes();
    void FreePlanes();
    // Sets the blocks of MCU columns [from, mcuCols) in every strip to 128,
    // the first `skip` blocks of MCU column `from` (in decoding order:
    // components, then V rows of H blocks) left as they are.
    void FillGrey(int32_t from, int32_t skip);
};

// The checks both decoders make before anything else: a loaded file, sizes
// within 2^28 pixels, 8-bit samples, 1, 3 or 4 components, a frame segment
// that holds them, factors 1..4 and quantisation table numbers up to 3.
// Fills the geometry (a single component at 1 x 1); no plane yet.
bool ZJpegReadFrame(const ZJpegFile& file, ZJpegFrame* frame);
