/*
 * Parses an AV1 sequence header payload into a ZAv1SequenceHeader, reading the fields strictly in
 * bitstream order. ZAv1ParseSequenceHeader fills a local struct, lets the helpers read the
 * operating points, inter tools and colour configuration into it, and copies it to the caller only
 * at the end, so a failed parse leaves *out untouched. Early fields steer later ones:
 * reduced_still_picture_header drops whole groups of bits, while seq_profile and BitDepth decide
 * the subsampling. Values that are not stored must still be read, since skipping one would shift
 * the fields after it.
 */
#include "ZAv1SequenceHeader.h"

#include "ZAv1BitReader.h"

namespace {

constexpr int kCpBt709 = 1;
constexpr int kTcSrgb = 13;
constexpr int kMcIdentity = 0;

void ReadTimingInfo(ZAv1BitReader* r, ZAv1SequenceHeader* s, bool* decoderModel) {
    ZAv1ReadBits(r, 32); // num_units_in_display_tick
    ZAv1ReadBits(r, 32); // time_scale
    s->equal_picture_interval = uint8_t(ZAv1ReadBit(r));
    if (s->equal_picture_interval) ZAv1ReadUvlc(r); // num_ticks_per_picture_minus_1
    *decoderModel = ZAv1ReadBit(r);
}

// decoder_model_info: gives buffer_delay_length.
int ReadDecoderModelInfo(ZAv1BitReader* r, ZAv1SequenceHeader* s) {
    // Lengths are coded minus one, so 5 bits give 1 to 32. This one is returned, not stored,
    // because only the operating point loop needs it.
    int bufferDelayLength = int(ZAv1ReadBits(r, 5)) + 1;
    ZAv1ReadBits(r, 32); // num_units_in_decoding_tick
    s->buffer_removal_time_length = uint8_t(ZAv1ReadBits(r, 5) + 1);
    s->frame_presentation_time_length = uint8_t(ZAv1ReadBits(r, 5) + 1);
    return bufferDelayLength;
}

void ReadOperatingPoints(ZAv1BitReader* r, ZAv1SequenceHeader* s, int bufferDelayLength,
                         bool initialDisplayDelay) {
    // Coded minus one, so there are 1 to 32 points and the per-point arrays need room for 32.
    s->operating_points_cnt = uint8_t(ZAv1ReadBits(r, 5) + 1);
    for (int i = 0; i < s->operating_points_cnt; i++) {
        s->operating_point_idc[i] = uint16_t(ZAv1ReadBits(r, 12));
        uint32_t seqLevelIdx = ZAv1ReadBits(r, 5);
        // The tier bit exists only for level indices above 7; reading it for a lower level would
        // misalign the rest of the header.
        if (seqLevelIdx > 7) ZAv1ReadBit(r); // seq_tier
        if (s->decoder_model_info_present_flag) {
            s->decoder_model_present_for_this_op[i] = uint8_t(ZAv1ReadBit(r));
            if (s->decoder_model_present_for_this_op[i]) {
                ZAv1ReadBits(r, bufferDelayLength); // decoder_buffer_delay
                ZAv1ReadBits(r, bufferDelayLength); // encoder_buffer_delay
                ZAv1ReadBit(r);                     // low_delay_mode_flag
            }
        }
        // Two flags guard the 4-bit delay: the sequence-wide one, then a bit per point. The short
        // circuit matters, because without the first flag the second bit is not in the stream.
        if (initialDisplayDelay && ZAv1ReadBit(r)) ZAv1ReadBits(r, 4);
    }
}

void ReadLeadingFields(ZAv1BitReader* r, ZAv1SequenceHeader* s) {
    // The reduced form carries a single level and no timing, decoder model or delay data, so the
    // remaining operating point fields keep the struct's initial values.
    if (s->reduced_still_picture_header) {
        ZAv1ReadBits(r, 5); // seq_level_idx[0]
        s->operating_points_cnt = 1;
        return;
    }
    // Stays false without timing info, because the decoder model flag is coded inside it.
    bool decoderModel = false;
    if (ZAv1ReadBit(r)) ReadTimingInfo(r, s, &decoderModel);
    // Zero is never used as a read length: the delays are read only under
    // decoder_model_info_present_flag, which is set exactly when the real length was read.
    int bufferDelayLength = 0;
    s->decoder_model_info_present_flag = decoderModel;
    if (decoderModel) bufferDelayLength = ReadDecoderModelInfo(r, s);
    bool initialDisplayDelay = ZAv1ReadBit(r);
    ReadOperatingPoints(r, s, bufferDelayLength, initialDisplayDelay);
}

void ReadInterTools(ZAv1BitReader* r, ZAv1SequenceHeader* s) {
    if (s->reduced_still_picture_header) return; // defaults: off, chosen per frame
    s->enable_interintra_compound = uint8_t(ZAv1ReadBit(r));
    s->enable_masked_compound = uint8_t(ZAv1ReadBit(r));
    s->enable_warped_motion = uint8_t(ZAv1ReadBit(r));
    s->enable_dual_filter = uint8_t(ZAv1ReadBit(r));
    s->enable_order_hint = uint8_t(ZAv1ReadBit(r));
    // Both tools depend on order hints, so their bits are absent when hints are off.
    if (s->enable_order_hint) {
        s->enable_jnt_comp = uint8_t(ZAv1ReadBit(r));
        s->enable_ref_frame_mvs = uint8_t(ZAv1ReadBit(r));
    }
    // A first bit of 1 means the choice is left to each frame and is stored as 2; otherwise a
    // second bit fixes it. Bits 1 give 2, bits 01 give 1, bits 00 give 0.
    s->seq_force_screen_content_tools = ZAv1ReadBit(r) ? 2 : uint8_t(ZAv1ReadBit(r));
    if (s->seq_force_screen_content_tools > 0)
        s->seq_force_integer_mv = ZAv1ReadBit(r) ? 2 : uint8_t(ZAv1ReadBit(r));
    else
        s->seq_force_integer_mv = 2;
    // Gives 1 to 8 bits. It is coded after the screen content fields, so it cannot move up into
    // the earlier enable_order_hint branch.
    if (s->enable_order_hint) s->OrderHintBits = uint8_t(ZAv1ReadBits(r, 3) + 1);
}

// Profile 0 is 4:2:0, profile 1 is 4:4:4, and profile 2 is 4:2:2 except at 12 bits, where the
// format is coded. BitDepth must therefore be set first. The vertical bit follows only when the
// horizontal one is set, so vertical-only subsampling cannot be expressed.
void ReadSubsampling(ZAv1BitReader* r, ZAv1SequenceHeader* s) {
    if (s->seq_profile == 0) {
        s->subsampling_x = s->subsampling_y = 1;
    } else if (s->seq_profile == 1) {
        s->subsampling_x = s->subsampling_y = 0;
    } else if (s->BitDepth == 12) {
        s->subsampling_x = uint8_t(ZAv1ReadBit(r));
        s->subsampling_y = s->subsampling_x ? uint8_t(ZAv1ReadBit(r)) : 0;
    } else {
        s->subsampling_x = 1;
        s->subsampling_y = 0;
    }
    if (s->subsampling_x && s->subsampling_y)
        s->chroma_sample_position = uint8_t(ZAv1ReadBits(r, 2));
}

bool ReadColorConfig(ZAv1BitReader* r, ZAv1SequenceHeader* s) {
    bool highBitdepth = ZAv1ReadBit(r);
    // Only profile 2 has the second bit: 0 gives 8, 10 gives 10 and 11 gives 12. In other profiles
    // the single bit picks 8 or 10.
    if (s->seq_profile == 2 && highBitdepth)
        s->BitDepth = ZAv1ReadBit(r) ? 12 : 10;
    else
        s->BitDepth = highBitdepth ? 10 : 8;
    s->mono_chrome = s->seq_profile == 1 ? 0 : uint8_t(ZAv1ReadBit(r));
    s->NumPlanes = s->mono_chrome ? 1 : 3;
    // Without a colour description the three codes keep the struct's initial values, which the
    // sRGB test and the final identity check then use.
    if (ZAv1ReadBit(r)) {
        s->color_primaries = uint8_t(ZAv1ReadBits(r, 8));
        s->transfer_characteristics = uint8_t(ZAv1ReadBits(r, 8));
        s->matrix_coefficients = uint8_t(ZAv1ReadBits(r, 8));
    }
    if (s->mono_chrome) {
        s->color_range = uint8_t(ZAv1ReadBit(r));
        s->subsampling_x = s->subsampling_y = 1;
        s->chroma_sample_position = 0;
        s->separate_uv_delta_q = 0;
    } else {
        if (s->color_primaries == kCpBt709 && s->transfer_characteristics == kTcSrgb &&
            s->matrix_coefficients == kMcIdentity) {
            // This combination implies full range 4:4:4, so neither the range bit nor any
            // subsampling bits are in the stream.
            s->color_range = 1;
            s->subsampling_x = s->subsampling_y = 0;
        } else {
            s->color_range = uint8_t(ZAv1ReadBit(r));
            ReadSubsampling(r, s);
        }
        s->separate_uv_delta_q = uint8_t(ZAv1ReadBit(r));
    }
    // Identity carries no chroma to subsample.
    return !(s->matrix_coefficients == kMcIdentity && (s->subsampling_x || s->subsampling_y));
}

} // namespace

bool ZAv1ParseSequenceHeader(const uint8_t* payload, int64_t length, ZAv1SequenceHeader* out) {
    ZAv1SequenceHeader s;
    ZAv1BitReader r;
    ZAv1BitReaderInit(&r, payload, length);
    s.seq_profile = uint8_t(ZAv1ReadBits(&r, 3));
    s.still_picture = uint8_t(ZAv1ReadBit(&r));
    s.reduced_still_picture_header = uint8_t(ZAv1ReadBit(&r));
    // Profiles above 2 have to stop here, because ReadSubsampling treats whatever is not 0 or 1 as
    // profile 2.
    if (r.overrun || s.seq_profile > 2) return false;
    if (s.reduced_still_picture_header && !s.still_picture) return false;
    ReadLeadingFields(&r, &s);
    // The sizes are coded in two steps: a field width of 1 to 16 bits, then the dimension minus
    // one in that many bits. A width of 1920 can be sent as 10, for 11 bits, followed by 1919.
    s.frame_width_bits = uint8_t(ZAv1ReadBits(&r, 4) + 1);
    s.frame_height_bits = uint8_t(ZAv1ReadBits(&r, 4) + 1);
    s.max_frame_width = uint32_t(uint64_t(ZAv1ReadBits(&r, s.frame_width_bits)) + 1);
    s.max_frame_height = uint32_t(uint64_t(ZAv1ReadBits(&r, s.frame_height_bits)) + 1);
    if (!s.reduced_still_picture_header) s.frame_id_numbers_present_flag = uint8_t(ZAv1ReadBit(&r));
    if (s.frame_id_numbers_present_flag) {
        s.delta_frame_id_length = uint8_t(ZAv1ReadBits(&r, 4) + 2);
        s.additional_frame_id_length = uint8_t(ZAv1ReadBits(&r, 3) + 1);
    }
    s.use_128x128_superblock = uint8_t(ZAv1ReadBit(&r));
    s.enable_filter_intra = uint8_t(ZAv1ReadBit(&r));
    s.enable_intra_edge_filter = uint8_t(ZAv1ReadBit(&r));
    ReadInterTools(&r, &s);
    s.enable_superres = uint8_t(ZAv1ReadBit(&r));
    s.enable_cdef = uint8_t(ZAv1ReadBit(&r));
    s.enable_restoration = uint8_t(ZAv1ReadBit(&r));
    if (!ReadColorConfig(&r, &s)) return false;
    s.film_grain_params_present = uint8_t(ZAv1ReadBit(&r));
    // One late check covers the reads since the first one, relying on overrun staying set. The
    // operating point loop is bounded at 32 passes, so running dry cannot make it spin.
    if (r.overrun) return false;
    *out = s;
    return true;
}
