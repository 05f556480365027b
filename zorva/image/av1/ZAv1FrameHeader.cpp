/*
 * Parses the header of an intra frame into the decoder state in bitstream order and then prepares
 * the frame for decoding. The frame type is settled first, then the general flags with the frame
 * size read partway through them, and last the quantiser, segmentation and filter parameters,
 * whose readers rely on the fields set before them. One bit too many or too few would shift all
 * later fields, so values with no use here are still read and dropped. A false return can leave
 * the state partly filled; SeenFrameHeader is set only at the very end.
 */
#include "ZAv1BitReader.h"
#include "ZAv1Constants.h"
#include "ZAv1Decode.h"
#include "ZAv1DecoderState.h"
#include "ZAv1FrameHeaderParts.h"

namespace {

constexpr int kMaxDimension = 65536;

// show_existing_frame through error_resilient_mode; false for frames that
// need references.
bool ReadFrameType(ZAv1DecoderState* s, ZAv1BitReader* r) {
    const ZAv1SequenceHeader& q = s->seq;
    // A reduced still picture codes none of these fields: it is always a shown key frame, so no
    // bit is consumed.
    if (q.reduced_still_picture_header) {
        s->frame_type = KEY_FRAME;
        s->FrameIsIntra = 1;
        s->show_frame = 1;
        s->showable_frame = 0;
        s->error_resilient_mode = 1;
        return true;
    }
    if (ZAv1ReadBit(r)) return false; // show_existing_frame
    s->frame_type = uint8_t(ZAv1ReadBits(r, 2));
    s->FrameIsIntra = s->frame_type == KEY_FRAME || s->frame_type == INTRA_ONLY_FRAME;
    // Inter frames stop here, which lets the later steps assume an intra frame, such as the fixed
    // force_integer_mv.
    if (!s->FrameIsIntra) return false;
    s->show_frame = uint8_t(ZAv1ReadBit(r));
    if (s->show_frame && q.decoder_model_info_present_flag && !q.equal_picture_interval)
        ZAv1ReadBits(r, q.frame_presentation_time_length); // temporal_point_info
    // A shown frame has the flag implied, 0 for a key frame and 1 for an intra-only one; only a
    // hidden frame codes it.
    s->showable_frame = s->show_frame ? s->frame_type != KEY_FRAME : uint8_t(ZAv1ReadBit(r));
    bool shownKey = s->frame_type == KEY_FRAME && s->show_frame;
    s->error_resilient_mode = shownKey ? 1 : uint8_t(ZAv1ReadBit(r));
    return true;
}

void ReadBufferRemovalTimes(ZAv1DecoderState* s, ZAv1BitReader* r) {
    const ZAv1SequenceHeader& q = s->seq;
    if (!q.decoder_model_info_present_flag || !ZAv1ReadBit(r)) return;
    for (int op = 0; op < q.operating_points_cnt; op++) {
        if (!q.decoder_model_present_for_this_op[op]) continue;
        uint32_t idc = q.operating_point_idc[op];
        // Low bits of idc select temporal layers, bits from 8 up spatial ones. With idc 0x103,
        // temporal_id 1 and spatial_id 0 test bits 1 and 8, both set, so a time is read. An idc of
        // 0 covers every layer.
        bool inTemporal = (idc >> s->temporal_id) & 1;
        bool inSpatial = (idc >> (s->spatial_id + 8)) & 1;
        if (idc == 0 || (inTemporal && inSpatial)) ZAv1ReadBits(r, q.buffer_removal_time_length);
    }
}

// frame_size, superres_params, compute_image_size and render_size.
bool ReadFrameSize(ZAv1DecoderState* s, ZAv1BitReader* r, bool sizeOverride) {
    const ZAv1SequenceHeader& q = s->seq;
    int64_t width = q.max_frame_width, height = q.max_frame_height;
    if (sizeOverride) {
        width = int64_t(ZAv1ReadBits(r, q.frame_width_bits)) + 1;
        height = int64_t(ZAv1ReadBits(r, q.frame_height_bits)) + 1;
    }
    s->use_superres = q.enable_superres ? uint8_t(ZAv1ReadBit(r)) : 0;
    // The coded denominator is 9..16 over a numerator of 8; 8 itself means no scaling.
    s->SuperresDenom = s->use_superres ? int32_t(ZAv1ReadBits(r, 3)) + 9 : 8;
    // Both limits are tested on 64-bit values, before the product is formed and before anything is
    // narrowed to int32_t.
    if (width > kMaxDimension || height > kMaxDimension) return false;
    // Without a configured limit the cap is 2^28 samples, which a 16384x16384 frame just meets.
    int64_t pixelLimit = ZAv1MaxPixels > 0 ? ZAv1MaxPixels : int64_t(1) << 28;
    if (width * height > pixelLimit) return false;
    s->UpscaledWidth = int32_t(width);
    // Rounded division: width 1920 with denominator 9 gives (15360 + 4) / 9 = 1707 coded columns,
    // and denominator 8 gives back 1920.
    s->FrameWidth = int32_t((width * 8 + s->SuperresDenom / 2) / s->SuperresDenom);
    s->FrameHeight = int32_t(height);
    if (s->FrameWidth <= 0 || s->FrameHeight <= 0) return false;
    // Counts 4-sample units, rounded up to whole 8-sample blocks, so the result is even: 1707
    // columns give 2 * 214 = 428.
    s->MiCols = 2 * ((s->FrameWidth + 7) >> 3);
    s->MiRows = 2 * ((s->FrameHeight + 7) >> 3);
    if (ZAv1ReadBit(r)) { // render_and_frame_size_different
        s->RenderWidth = int32_t(ZAv1ReadBits(r, 16)) + 1;
        s->RenderHeight = int32_t(ZAv1ReadBits(r, 16)) + 1;
    } else {
        s->RenderWidth = s->UpscaledWidth;
        s->RenderHeight = s->FrameHeight;
    }
    return true;
}

// From disable_cdf_update up to the frame size.
bool ReadFrameFlags(ZAv1DecoderState* s, ZAv1BitReader* r) {
    const ZAv1SequenceHeader& q = s->seq;
    s->disable_cdf_update = uint8_t(ZAv1ReadBit(r));
    s->allow_screen_content_tools = q.seq_force_screen_content_tools == SELECT_SCREEN_CONTENT_TOOLS
                                        ? uint8_t(ZAv1ReadBit(r))
                                        : q.seq_force_screen_content_tools;
    if (s->allow_screen_content_tools && q.seq_force_integer_mv == SELECT_INTEGER_MV)
        ZAv1ReadBit(r); // force_integer_mv: always 1 for intra frames
    s->force_integer_mv = 1;
    if (q.frame_id_numbers_present_flag)
        ZAv1ReadBits(r, q.delta_frame_id_length + q.additional_frame_id_length); // current_frame_id
    bool sizeOverride = q.reduced_still_picture_header ? false : ZAv1ReadBit(r);
    ZAv1ReadBits(r, q.OrderHintBits); // order_hint
    ReadBufferRemovalTimes(s, r);
    bool shownKey = s->frame_type == KEY_FRAME && s->show_frame;
    // The mask itself is not kept; it only tells whether the order hints follow. A shown key frame
    // refreshes all slots without coding it.
    uint32_t refresh = shownKey ? 0xff : ZAv1ReadBits(r, 8);
    if (refresh != 0xff && s->error_resilient_mode && q.enable_order_hint)
        for (int i = 0; i < 8; i++)
            ZAv1ReadBits(r, q.OrderHintBits); // ref_order_hint
    if (!ReadFrameSize(s, r, sizeOverride)) return false;
    s->allow_intrabc = 0;
    // Intra block copy is coded only when superres leaves the width unchanged, so this has to come
    // after ReadFrameSize.
    if (s->allow_screen_content_tools && s->UpscaledWidth == s->FrameWidth)
        s->allow_intrabc = uint8_t(ZAv1ReadBit(r));
    s->disable_frame_end_update_cdf =
        q.reduced_still_picture_header || s->disable_cdf_update ? 1 : uint8_t(ZAv1ReadBit(r));
    return true;
}

} // namespace

bool ZAv1ParseFrameHeader(ZAv1DecoderState* s, ZAv1BitReader* r) {
    if (!ReadFrameType(s, r) || !ReadFrameFlags(s, r)) return false;
    if (!ZAv1ReadTileInfo(s, r)) return false;
    ZAv1ReadQuantizationParams(s, r);
    ZAv1ReadSegmentationParams(s, r);
    ZAv1ReadDeltaParams(s, r);
    // Sits between its inputs and its users: it needs the quantiser deltas and segment features,
    // and the three filter readers and TxMode below test its flags to know which bits are present.
    ZAv1ComputeLossless(s);
    ZAv1ReadLoopFilterParams(s, r);
    ZAv1ReadCdefParams(s, r);
    ZAv1ReadLrParams(s, r);
    s->TxMode = s->CodedLossless ? ONLY_4X4 : ZAv1ReadBit(r) ? TX_MODE_SELECT : TX_MODE_LARGEST;
    s->reduced_tx_set = uint8_t(ZAv1ReadBit(r));
    ZAv1SkipFilmGrainParams(s, r);
    // A truncated header is caught here, after the last read and before ZAv1AllocateFrame acts on
    // the parsed sizes.
    if (r->overrun || !ZAv1AllocateFrame(s)) return false;
    ZAv1InitCdfs(s->FrameCdfs, s->base_q_idx);
    s->SeenFrameHeader = 1;
    return true;
}
