// A small VP8 key-frame writer for hand-made frames: a boolean encoder and
// a frame of chosen header fields, modes and one or two tokens per block.
#pragma once

#include <cstdint>
#include <string>

namespace zimage {

// RFC 6386's boolean encoder.
class BoolWriter {
public:
    void Put(bool bit, uint32_t probability);
    void Literal(uint32_t value, int32_t bits);
    void Signed(int32_t value, int32_t bits); // magnitude, then sign
    // Optional value: a flag, then the signed value when not 0.
    void Optional(int32_t value, int32_t bits);
    void Tree(const int8_t* tree, const uint8_t* probabilities, int32_t symbol, int32_t start = 0);
    std::string Finish();

private:
    void CarryIntoOutput();
    std::string m_out;
    uint32_t m_range = 255;
    uint32_t m_bottom = 0;
    int32_t m_bitCount = 24;
};

struct Vp8FrameSpec {
    int32_t width = 32;
    int32_t height = 32;
    uint32_t scaleBits = 0; // the 2 bits above each 14-bit size
    bool colourSpace1 = false;
    bool segmentation = false;
    bool absoluteSegments = false;
    bool segmentQuantSent[4] = {true, true, true, true};
    int32_t segmentQuant[4] = {};
    int32_t segmentFilter[4] = {};
    bool simpleFilter = false;
    int32_t filterLevel = 0;
    int32_t sharpness = 0;
    bool deltaAdjust = false;
    bool deltaUpdate = false;
    int32_t intraDelta = 0;
    int32_t bpredDelta = 0;
    int32_t partitionsLog2 = 0;
    int32_t baseQ = 40;
    int32_t tokenSeed = 1;        // varies the modes and coefficient values
    int32_t cutLastPartition = 0; // bytes dropped from the end
    bool shortSizeTable = false;  // the payload ends inside the size table
};

// The "VP8 " payload of the frame.
std::string MakeVp8Frame(const Vp8FrameSpec& spec);
// A whole WebP file around a "VP8 " payload.
std::string Vp8WebpFile(const std::string& payload);

} // namespace zimage
