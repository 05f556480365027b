// The sequence header: what the frame headers and the decoder need of it.
#pragma once

#include <cstdint>

struct ZAv1SequenceHeader {
    uint8_t seq_profile = 0;
    uint8_t still_picture = 0;
    uint8_t reduced_still_picture_header = 0;
    uint8_t BitDepth = 8;
    uint8_t mono_chrome = 0;
    uint8_t NumPlanes = 3;
    uint8_t color_primaries = 2;
    uint8_t transfer_characteristics = 2;
    uint8_t matrix_coefficients = 2;
    uint8_t color_range = 0;
    uint8_t subsampling_x = 1;
    uint8_t subsampling_y = 1;
    uint8_t chroma_sample_position = 0;
    uint8_t separate_uv_delta_q = 0;
    uint8_t frame_width_bits = 16;
    uint8_t frame_height_bits = 16;
    uint32_t max_frame_width = 0;
    uint32_t max_frame_height = 0;
    uint8_t frame_id_numbers_present_flag = 0;
    uint8_t delta_frame_id_length = 0;      // coded value + 2
    uint8_t additional_frame_id_length = 0; // coded value + 1
    uint8_t use_128x128_superblock = 0;
    uint8_t enable_filter_intra = 0;
    uint8_t enable_intra_edge_filter = 0;
    uint8_t enable_interintra_compound = 0;
    uint8_t enable_masked_compound = 0;
    uint8_t enable_warped_motion = 0;
    uint8_t enable_dual_filter = 0;
    uint8_t enable_order_hint = 0;
    uint8_t enable_jnt_comp = 0;
    uint8_t enable_ref_frame_mvs = 0;
    uint8_t seq_force_screen_content_tools = 2; // 2: chosen per frame
    uint8_t seq_force_integer_mv = 2;           // 2: chosen per frame
    uint8_t OrderHintBits = 0;
    uint8_t enable_superres = 0;
    uint8_t enable_cdef = 0;
    uint8_t enable_restoration = 0;
    uint8_t film_grain_params_present = 0;
    // Decoder model: the frame header reads buffer removal times by these.
    uint8_t decoder_model_info_present_flag = 0;
    uint8_t buffer_removal_time_length = 0; // coded value + 1
    uint8_t operating_points_cnt = 0;       // coded value + 1
    uint16_t operating_point_idc[32] = {};
    uint8_t decoder_model_present_for_this_op[32] = {};
    // Timing: shown frames carry a presentation time unless the picture
    // interval is fixed.
    uint8_t equal_picture_interval = 0;
    uint8_t frame_presentation_time_length = 0; // coded value + 1
};

// The payload of a sequence header OBU. False for a profile above 2, a
// reduced header without still_picture, identity matrix with subsampling,
// or a read past the payload.
bool ZAv1ParseSequenceHeader(const uint8_t* payload, int64_t length, ZAv1SequenceHeader* out);
