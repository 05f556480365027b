// Helpers of the AV1 tests: decoding with a look at every frame header and
// tile, and the manifest of the committed streams.
#pragma once

#include "ZAv1Decode.h"
#include "ZAv1DecoderState.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zav1test {

struct TileRecord {
    int32_t tileNum = 0;
    int64_t symbolMaxBits = 0;
    int64_t tileBytes = 0;
    bool trailingBitsOk = false; // a one bit, then zeros to the end of the tile
    bool unsupported = false;
};

// What the blocks of a decode used.
struct BlockCounts {
    int blocks = 0, skipped = 0, palette = 0, paletteUV = 0, intrabc = 0, filterIntra = 0, cfl = 0;
    int directional = 0;
    // After the last tile: restoration units by type, 64x64 areas with a CDEF index.
    int lrWiener = 0, lrSgr = 0, cdefAreas = 0;
};

struct DecodeLook {
    bool ok = false;
    BlockCounts counts;
    ZAv1Image image;
    std::vector<TileRecord> tiles;
    int frameHeaders = 0;
    ZAv1DecoderState header; // the last frame header (buffers not owned)
};

DecodeLook Decode(const std::string& payload, const std::string& config = "");

// A named field of the header copy, as the manifests name them.
bool HeaderField(const ZAv1DecoderState& s, const std::string& name, int64_t* value);

struct StreamEntry {
    std::string file;
    std::map<std::string, int64_t> fields;
};
std::vector<StreamEntry> StreamManifest();

// Where `ours` first departs from dav1d's decode of the fixture `file`,
// walking superblocks (64x64 luma) in raster order, every plane of one
// superblock before the next: the plane, superblock and sample, or "" when
// the planes agree.
std::string FirstDivergence(const std::string& file, const ZAv1Image& ours);

// OBU builders for hand-made streams.
std::string Leb128(uint64_t v);
std::string Obu(int type, const std::string& payload, bool sizeField = true);

} // namespace zav1test
