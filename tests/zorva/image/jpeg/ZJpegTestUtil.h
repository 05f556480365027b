// Helpers of the JPEG tests: committed fixtures with their djpeg pictures,
// decoding, marker-segment surgery and a writer of small greyscale files
// with chosen DC values.
#pragma once

#include "ZBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zjpeg {

struct FixtureEntry {
    std::string name;
    int32_t width, height;
    int32_t marker; // frame header marker
};
std::vector<FixtureEntry> Fixtures();
std::string Jpeg(const std::string& name);
// djpeg's picture of the fixture as RGBA.
std::string Reference(const std::string& name);

struct Decoded {
    bool ok = false;
    int32_t width = 0, height = 0;
    std::string rgba;
};
// Parse and DecodeRgba of the file object.
Decoded Decode(const std::string& file);
// Largest difference of R, G, B between two RGBA pictures of one size (-1
// when the sizes differ).
int32_t MaxDifference(const std::string& a, const std::string& b);

// A file cut into its marker segments (0xFF, marker, length, payload) up
// to and including the first SOS; `rest` holds the SOS's entropy data and
// everything after it.
struct Split {
    std::vector<std::string> segments;
    std::string rest;
};
Split SplitFile(const std::string& file);
std::string Join(const Split& s);
std::string Segment(uint8_t marker, const std::string& payload);
int32_t FindSegment(const Split& s, uint8_t marker);

// An 8-bit greyscale baseline file of width x height whose blocks (raster
// order) carry only the given DC values (after quantisation, q[0] = q0),
// with a restart marker every `restart` blocks when non-zero. The DC table
// codes size s as the 4-bit code s; the AC table codes EOB as "0".
std::string GreyDcFile(int32_t width, int32_t height, const std::vector<int32_t>& dc,
                       int32_t q0 = 1, int32_t restart = 0);

} // namespace zjpeg
