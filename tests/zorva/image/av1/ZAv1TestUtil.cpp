#include "ZAv1TestUtil.h"

#include "ZAv1DecodeObserver.h"
#include "ZAv1SymbolDecoder.h"
#include "ZImageTestUtil.h"

#include <cstring>
#include <sstream>

namespace zav1test {

namespace {

bool BitAt(const uint8_t* data, int64_t bit) {
    return (data[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// exit_symbol's padding rule: the bit at 8 * size - 15 - SymbolMaxBits is
// one and every later bit of the tile is zero.
bool TrailingBitsOk(const ZAv1SymbolDecoder* d, const uint8_t* tile, int64_t size) {
    int64_t trailing = 8 * size - 15 - d->SymbolMaxBits;
    if (trailing < 0 || trailing >= 8 * size || !BitAt(tile, trailing)) return false;
    for (int64_t bit = trailing + 1; bit < 8 * size; bit++)
        if (BitAt(tile, bit)) return false;
    return true;
}

void OnHeader(void* user, const ZAv1DecoderState* s) {
    DecodeLook* look = static_cast<DecodeLook*>(user);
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
    c.cfl += s->HasChroma && s->UVMode == 13;
    c.directional += s->YMode >= 1 && s->YMode <= 8;
}

void OnTile(void* user, const ZAv1DecoderState* s, int32_t tileNum, const ZAv1SymbolDecoder* d,
            const uint8_t* tile, int64_t size) {
    TileRecord r;
    r.tileNum = tileNum;
    r.symbolMaxBits = d->SymbolMaxBits;
    r.tileBytes = size;
    r.trailingBitsOk = TrailingBitsOk(d, tile, size);
    r.unsupported = s->Unsupported;
    static_cast<DecodeLook*>(user)->tiles.push_back(r);
}

} // namespace

DecodeLook Decode(const std::string& payload, const std::string& config) {
    DecodeLook look;
    memset(static_cast<void*>(&look.header), 0, sizeof(look.header));
    ZAv1DecodeObserver observer;
    observer.user = &look;
    observer.frameHeader = OnHeader;
    observer.tileDone = OnTile;
    observer.blockDone = OnBlock;
    look.ok = ZAv1DecodeObserved(
        reinterpret_cast<const uint8_t*>(payload.data()), int64_t(payload.size()), &look.image,
        config.empty() ? nullptr : reinterpret_cast<const uint8_t*>(config.data()),
        int64_t(config.size()), &observer);
    return look;
}

bool HeaderField(const ZAv1DecoderState& s, const std::string& name, int64_t* value) {
    const ZAv1SequenceHeader& q = s.seq;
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
            size_t eq = pair.find('=');
            e.fields[pair.substr(0, eq)] = std::stoll(pair.substr(eq + 1));
        }
        if (!e.file.empty()) out.push_back(e);
    }
    return out;
}

std::string Leb128(uint64_t v) {
    std::string out;
    do {
        uint8_t byte = v & 0x7f;
        v >>= 7;
        out.push_back(char(v ? byte | 0x80 : byte));
    } while (v);
    return out;
}

std::string Obu(int type, const std::string& payload, bool sizeField) {
    std::string out(1, char(type << 3 | (sizeField ? 2 : 0)));
    if (sizeField) out += Leb128(payload.size());
    return out + payload;
}

} // namespace zav1test
