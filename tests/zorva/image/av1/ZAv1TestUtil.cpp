/*
 * Gives the AV1 tests a decode they can inspect and an independent decoder to compare it with.
 * Decode hands one DecodeLook to the observer as its user pointer, and the callbacks for headers,
 * blocks and tiles all write into that record. Manifest entries name header fields with expected
 * values, which HeaderField resolves against the copied state. FirstDivergence runs dav1d on a
 * fixture and searches both outputs for the first differing sample, while small builders assemble
 * OBU bytes by hand.
 */
#include "ZAv1TestUtil.h"

#include "ZAv1DecodeObserver.h"
#include "ZAv1SymbolDecoder.h"
#include "ZImageTestUtil.h"
#include "ZTestSupport.h"

#include <cstring>
#include <sstream>

namespace zav1test {

namespace {

// Bits count from the most significant end of each byte: bit 10 is in byte 1, shifted down by 7 -
// 2 = 5.
bool BitAt(const uint8_t* data, int64_t bit) {
    return (data[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// exit_symbol's padding rule: the bit at 8 * size - 15 - SymbolMaxBits is
// one and every later bit of the tile is zero.
bool TrailingBitsOk(const ZAv1SymbolDecoder* d, const uint8_t* tile, int64_t size) {
    // With a 10-byte tile and SymbolMaxBits 5 this gives 80 - 15 - 5 = 60, so bit 60 must be one
    // and bits 61 to 79 zero.
    int64_t trailing = 8 * size - 15 - d->SymbolMaxBits;
    // The range test has to come before BitAt, which does no bounds check. A SymbolMaxBits of -15
    // or less puts the position past the last bit.
    if (trailing < 0 || trailing >= 8 * size || !BitAt(tile, trailing)) return false;
    for (int64_t bit = trailing + 1; bit < 8 * size; bit++)
        if (BitAt(tile, bit)) return false;
    return true;
}

void OnHeader(void* user, const ZAv1DecoderState* s) {
    DecodeLook* look = static_cast<DecodeLook*>(user);
    // A raw byte copy: pointers inside it still refer to the decoder's buffers, so read only plain
    // values from it once the decode has ended.
    memcpy(static_cast<void*>(&look->header), s, sizeof(*s));
    look->frameHeaders++;
}

void OnBlock(void* user, const ZAv1DecoderState* s) {
    BlockCounts& c = static_cast<DecodeLook*>(user)->counts;
    c.blocks++;
    c.skipped += s->skip;
    c.palette += s->PaletteSizeY > 0;
    c.paletteUV += s->PaletteSizeUV > 0;
    c.intrabc += s->use_intrabc;
    c.filterIntra += s->use_filter_intra;
    // The standard codes a chroma mode only for blocks that have chroma, so UVMode means nothing
    // without HasChroma. Mode 13, chroma from luma, follows the 13 ordinary intra modes 0 to 12.
    c.cfl += s->HasChroma && s->UVMode == 13;
    c.directional += s->YMode >= 1 && s->YMode <= 8;
}

void CountFilters(const ZAv1DecoderState* s, BlockCounts* c) {
    // OnTile calls this after each tile and the loops cover the whole frame, so the counts restart
    // from zero; adding to them would count earlier tiles again. The block counts, in contrast,
    // accumulate.
    c->lrWiener = c->lrSgr = c->cdefAreas = 0;
    for (int p = 0; p < 3; p++) {
        if (!s->LrType[p]) continue;
        for (int32_t u = 0; u < s->LrUnitRows[p] * s->LrUnitCols[p]; u++) {
            c->lrWiener += s->LrType[p][u] == 1;
            c->lrSgr += s->LrType[p][u] == 2;
        }
    }
    // Positions are in units of 4 luma samples, so a step of 16 visits each 64x64 area once, at
    // its top left cell. An index of 255 means that the area has none.
    for (int32_t r = 0; r < s->MiRows; r += 16)
        for (int32_t col = 0; col < s->MiCols; col += 16)
            c->cdefAreas += s->cdef_idx[ZAv1Cell(s, r, col)] != 255;
}

void OnTile(void* user, const ZAv1DecoderState* s, int32_t tileNum, const ZAv1SymbolDecoder* d,
            const uint8_t* tile, int64_t size) {
    TileRecord r;
    r.tileNum = tileNum;
    r.symbolMaxBits = d->SymbolMaxBits;
    r.tileBytes = size;
    r.trailingBitsOk = TrailingBitsOk(d, tile, size);
    r.unsupported = s->Unsupported;
    DecodeLook* look = static_cast<DecodeLook*>(user);
    look->tiles.push_back(r);
    CountFilters(s, &look->counts);
}

} // namespace

DecodeLook Decode(const std::string& payload, const std::string& config) {
    DecodeLook look;
    // A decode that fails before its first frame header then leaves zeros here instead of
    // indeterminate values.
    memset(static_cast<void*>(&look.header), 0, sizeof(look.header));
    ZAv1DecodeObserver observer;
    observer.user = &look;
    observer.frameHeader = OnHeader;
    observer.tileDone = OnTile;
    observer.blockDone = OnBlock;
    // An empty config is passed as a null pointer with size 0. The observer and the record it
    // points to are locals, which outlive this call.
    look.ok = ZAv1DecodeObserved(
        reinterpret_cast<const uint8_t*>(payload.data()), int64_t(payload.size()), &look.image,
        config.empty() ? nullptr : reinterpret_cast<const uint8_t*>(config.data()),
        int64_t(config.size()), &observer);
    return look;
}

bool HeaderField(const ZAv1DecoderState& s, const std::string& name, int64_t* value) {
    const ZAv1SequenceHeader& q = s.seq;
    // "width" is the width after super-resolution upscaling, not the smaller coded width.
    const std::map<std::string, int64_t> fields = {
        {"width", s.UpscaledWidth},
        {"height", s.FrameHeight},
        {"BitDepth", q.BitDepth},
        {"mono_chrome", q.mono_chrome},
        {"NumPlanes", q.NumPlanes},
        {"subsampling_x", q.subsampling_x},
        {"subsampling_y", q.subsampling_y},
        {"seq_profile", q.seq_profile},
        {"reduced_still_picture_header", q.reduced_still_picture_header},
        {"use_128x128_superblock", q.use_128x128_superblock},
        {"enable_filter_intra", q.enable_filter_intra},
        {"enable_superres", q.enable_superres},
        {"enable_cdef", q.enable_cdef},
        {"enable_restoration", q.enable_restoration},
        {"film_grain_params_present", q.film_grain_params_present},
        {"decoder_model_info_present_flag", q.decoder_model_info_present_flag},
        {"frame_id_numbers_present_flag", q.frame_id_numbers_present_flag},
        {"use_superres", s.use_superres},
        {"SuperresDenom", s.SuperresDenom},
        {"TileColsLog2", s.TileColsLog2},
        {"TileRowsLog2", s.TileRowsLog2},
        {"base_q_idx", s.base_q_idx},
        {"delta_q_present", s.delta_q_present},
        {"reduced_tx_set", s.reduced_tx_set},
        {"allow_screen_content_tools", s.allow_screen_content_tools},
        {"allow_intrabc", s.allow_intrabc},
        {"delta_q_res", s.delta_q_res},
        {"delta_lf_present", s.delta_lf_present},
        {"DeltaQUDc", s.DeltaQUDc},
        {"DeltaQUAc", s.DeltaQUAc},
        {"using_qmatrix", s.using_qmatrix},
        {"qm_y", s.qm_y},
        {"qm_u", s.qm_u},
        {"loop_filter_level0", s.loop_filter_level[0]},
        {"loop_filter_level1", s.loop_filter_level[1]},
        {"loop_filter_sharpness", s.loop_filter_sharpness},
        {"cdef_bits", s.cdef_bits},
        {"cdef_damping", s.cdef_damping},
        {"UsesLr", s.UsesLr},
        {"FrameRestorationType0", s.FrameRestorationType[0]},
        {"TxMode", s.TxMode},
    };
    auto it = fields.find(name);
    // An unknown name returns false and leaves *value untouched, so a misspelt manifest key can be
    // told apart from a field that is zero.
    if (it == fields.end()) return false;
    *value = it->second;
    return true;
}

std::vector<StreamEntry> StreamManifest() {
    std::vector<StreamEntry> out;
    std::istringstream in(zimage::Fixture("av1/manifest.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        StreamEntry e;
        words >> e.file;
        std::string pair;
        while (words >> pair) {
            // Each word after the file name has the form name=number, as in "BitDepth=10";
            // std::stoll throws when no number follows.
            size_t eq = pair.find('=');
            e.fields[pair.substr(0, eq)] = std::stoll(pair.substr(eq + 1));
        }
        // A blank line yields no file name and is dropped.
        if (!e.file.empty()) out.push_back(e);
    }
    return out;
}

namespace {

// Sample (x, y) of plane p in dav1d's raw output, whose planes follow one
// another with one byte per sample at 8 bits, else two little-endian bytes.
struct RawPlanes {
    const std::string* bytes;
    const ZAv1Image* like;
    int64_t offset[3];
    int At(int p, int32_t x, int32_t y) const {
        int size = like->bitDepth > 8 ? 2 : 1;
        // Rows are packed with no stride padding. In a 10-bit plane 8 samples wide, sample (3, 2)
        // lies (2 * 8 + 3) * 2 = 38 bytes past the plane's offset.
        int64_t at = offset[p] + (int64_t(y) * like->planeWidth[p] + x) * size;
        // The cast keeps bytes of 0x80 and above from turning negative where char is signed.
        int v = uint8_t((*bytes)[at]);
        return size == 2 ? v | uint8_t((*bytes)[at + 1]) << 8 : v;
    }
};

std::string Mismatch(const ZAv1Image& ours, const RawPlanes& ref, int p, int32_t sbRow,
                     int32_t sbCol) {
    int subX = p ? ours.subsamplingX : 0, subY = p ? ours.subsamplingY : 0;
    const uint16_t* s = reinterpret_cast<const uint16_t*>(ours.planes[p].Data());
    // Bounds are luma positions scaled to the plane: with vertical subsampling, superblock row 1
    // covers chroma rows 32 to 63.
    for (int32_t y = (sbRow * 64) >> subY; y < ((sbRow + 1) * 64) >> subY; y++) {
        for (int32_t x = (sbCol * 64) >> subX; x < ((sbCol + 1) * 64) >> subX; x++) {
            // Superblocks at the right and bottom edges can reach beyond the plane.
            if (y >= ours.planeHeight[p] || x >= ours.planeWidth[p]) continue;
            int mine = s[int64_t(y) * ours.planeStride[p] + x], theirs = ref.At(p, x, y);
            if (mine == theirs) continue;
            std::ostringstream out;
            out << "plane " << p << ", superblock row " << sbRow << " column " << sbCol
                << ", sample (" << x << ", " << y << "): ours " << mine << ", dav1d " << theirs;
            return out.str();
        }
    }
    return "";
}

} // namespace

std::string FirstDivergence(const std::string& file, const ZAv1Image& ours) {
    int code = 0;
    // Film grain is turned off in dav1d, so the comparison is with the reconstruction before any
    // grain is added.
    std::string raw =
        ztest::RunCommand("dav1d -q --filmgrain 0 --demuxer section5 --muxer yuv -i '" +
                              zimage::FixturePath(file) + "' -o /dev/stdout",
                          "", &code);
    RawPlanes ref = {&raw, &ours, {}};
    int64_t total = 0;
    for (int p = 0; p < 3; p++) {
        ref.offset[p] = total;
        if (ours.planes[p].Size())
            total +=
                int64_t(ours.planeWidth[p]) * ours.planeHeight[p] * (ours.bitDepth > 8 ? 2 : 1);
    }
    // RawPlanes::At takes its geometry from our image and checks no bounds, so the byte total must
    // match before any sample is read.
    if (code != 0 || int64_t(raw.size()) != total) return "dav1d gave no planes of this size";
    for (int32_t sbRow = 0; sbRow * 64 < ours.height; sbRow++) {
        for (int32_t sbCol = 0; sbCol * 64 < ours.width; sbCol++) {
            for (int p = 0; p < 3; p++) {
                // A plane without data, such as chroma in a monochrome image, added nothing to the
                // total and has no reference samples.
                if (!ours.planes[p].Size()) continue;
                std::string at = Mismatch(ours, ref, p, sbRow, sbCol);
                if (!at.empty()) return at;
            }
        }
    }
    return "";
}

std::string Leb128(uint64_t v) {
    std::string out;
    // Seven bits go out at a time, lowest first, with the top bit set while more follow: 300
    // becomes 0xAC 0x02. Testing at the end makes zero still produce one byte.
    do {
        uint8_t byte = v & 0x7f;
        v >>= 7;
        out.push_back(char(v ? byte | 0x80 : byte));
    } while (v);
    return out;
}

std::string Obu(int type, const std::string& payload, bool sizeField) {
    // The type sits above three low bits, of which 2 flags a size field, so type 1 with a size
    // gives 0x0A. Types must stay within 0 to 15, or they spill into the top bit, which has to be
    // zero.
    std::string out(1, char(type << 3 | (sizeField ? 2 : 0)));
    if (sizeField) out += Leb128(payload.size());
    return out + payload;
}

} // namespace zav1test
