// Hand-made TIFF files for the parser and decoder tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zimage {

struct TiffField {
    uint16_t tag, type;
    std::vector<uint32_t> values; // SHORT (3) or LONG (4) values
    uint32_t count = 0;           // 0: the number of values
};

struct TiffIfd {
    std::vector<TiffField> fields;
    // Chunks placed after the IFD data; their offsets and sizes are added
    // as `offsetsTag` / `countsTag` LONG entries when offsetsTag is not 0.
    std::vector<std::string> chunks;
    uint16_t offsetsTag = 273, countsTag = 279;
    uint16_t tableType = 4; // LONG, or SHORT (3)
};

// One file: IFD0 at 8, then its data, then the further IFDs in a chain.
// nextOverride, when not 0, replaces the next offset of the last IFD.
std::string MakeTiff(bool bigEndian, const std::vector<TiffIfd>& ifds, uint32_t nextOverride = 0);

// A stripped image IFD with the usual tags.
TiffIfd ImageIfd(uint32_t width, uint32_t height, uint32_t bits, uint32_t samples,
                 uint32_t photometric, uint32_t compression, std::vector<std::string> strips);

} // namespace zimage
