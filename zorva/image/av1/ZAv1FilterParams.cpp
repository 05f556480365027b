// Loop filter, CDEF, loop restoration and film grain fields of the header.
#include "ZAv1BitReader.h"
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1FrameHeaderParts.h"
#include "ZAv1Tables.h"

namespace {

constexpr int32_t kDefaultRefDeltas[8] = {1, 0, 0, 0, -1, 0, -1, -1};

// Runs at the start of every loop filter parse, so a delta that the header leaves out falls back
// to its default and not to the previous frame's value.
void DefaultLoopFilterDeltas(ZAv1DecoderState* s) {
    for (int i = 0; i < 8; i++)
        s->loop_filter_ref_deltas[i] = kDefaultRefDeltas[i];
    s->loop_filter_mode_deltas[0] = s->loop_filter_mode_deltas[1] = 0;
}

} // namespace

// Needs CodedLossless and allow_intrabc, so ZAv1ComputeLossless and the frame flags come first.
// The levels are zeroed before the early return: with both luma levels at 0, ZAv1FilterFrame does
// not run the deblocking at all.
void ZAv1ReadLoopFilterParams(ZAv1DecoderState* s, ZAv1BitReader* r) {
    DefaultLoopFilterDeltas(s);
    for (int32_t& level : s->loop_filter_level)
        level = 0;
    if (s->CodedLossless || s->allow_intrabc) return;
    s->loop_filter_level[0] = int32_t(ZAv1ReadBits(r, 6));
    s->loop_filter_level[1] = int32_t(ZAv1ReadBits(r, 6));
    // Chroma levels are coded only when at least one luma level is nonzero; otherwise they stay at
    // the 0 set above.
    if (s->seq.NumPlanes > 1 && (s->loop_filter_level[0] || s->loop_filter_level[1])) {
        s->loop_filter_level[2] = int32_t(ZAv1ReadBits(r, 6));
        s->loop_filter_level[3] = int32_t(ZAv1ReadBits(r, 6));
    }
    s->loop_filter_sharpness = int32_t(ZAv1ReadBits(r, 3));
    s->loop_filter_delta_enabled = uint8_t(ZAv1ReadBit(r));
    // The update bit exists only when deltas are enabled, so the order of the two tests decides
    // whether a bit is consumed.
    if (!s->loop_filter_delta_enabled || !ZAv1ReadBit(r)) return; // loop_filter_delta_update
    // Each delta has its own presence bit, and one without an update keeps the default.
    for (int32_t& delta : s->loop_filter_ref_deltas)
        if (ZAv1ReadBit(r)) delta = ZAv1ReadSu(r, 7);
    for (int32_t& delta : s->loop_filter_mode_deltas)
        if (ZAv1ReadBit(r)) delta = ZAv1ReadSu(r, 7);
}

void ZAv1ReadCdefParams(ZAv1DecoderState* s, ZAv1BitReader* r) {
    // Sets up a single all-zero strength entry, which is what the state holds when CDEF is off and
    // the function returns early.
    s->cdef_bits = 0;
    s->cdef_damping = 3;
    s->cdef_y_pri_strength[0] = s->cdef_y_sec_strength[0] = 0;
    s->cdef_uv_pri_strength[0] = s->cdef_uv_sec_strength[0] = 0;
    if (s->CodedLossless || s->allow_intrabc || !s->seq.enable_cdef) return;
    s->cdef_damping = int32_t(ZAv1ReadBits(r, 2)) + 3;
    s->cdef_bits = int32_t(ZAv1ReadBits(r, 2));
    // cdef_bits of 0..3 gives 1, 2, 4 or 8 strength sets; entries past that count are not written
    // here.
    for (int i = 0; i < (1 << s->cdef_bits); i++) {
        s->cdef_y_pri_strength[i] = int32_t(ZAv1ReadBits(r, 4));
        s->cdef_y_sec_strength[i] = int32_t(ZAv1ReadBits(r, 2));
        // Two bits can only carry 0..3, so the code 3 stands for strength 4 and the possible
        // values are 0, 1, 2 and 4.
        if (s->cdef_y_sec_strength[i] == 3) s->cdef_y_sec_strength[i] = 4;
        if (s->seq.NumPlanes > 1) {
            s->cdef_uv_pri_strength[i] = int32_t(ZAv1ReadBits(r, 4));
            s->cdef_uv_sec_strength[i] = int32_t(ZAv1ReadBits(r, 2));
            if (s->cdef_uv_sec_strength[i] == 3) s->cdef_uv_sec_strength[i] = 4;
        }
    }
}

void ZAv1ReadLrParams(ZAv1DecoderState* s, ZAv1BitReader* r) {
    s->UsesLr = 0;
    for (int i = 0; i < 3; i++) {
        s->FrameRestorationType[i] = RESTORE_NONE;
        s->LoopRestorationSize[i] = 0;
    }
    // Tests AllLossless where the other two filters test CodedLossless: a losslessly coded frame
    // that is upscaled by superres can still be restored.
    if (s->AllLossless || s->allow_intrabc || !s->seq.enable_restoration) return;
    bool usesChromaLr = false;
    for (int i = 0; i < s->seq.NumPlanes; i++) {
        s->FrameRestorationType[i] = Remap_Lr_Type[ZAv1ReadBits(r, 2)];
        if (s->FrameRestorationType[i] == RESTORE_NONE) continue;
        s->UsesLr = 1;
        if (i > 0) usesChromaLr = true;
    }
    if (!s->UsesLr) return;
    // The result is 0..2. With 128x128 superblocks one bit gives 1 or 2; otherwise a first bit of
    // 0 gives 0, and a first bit of 1 calls for a second that gives 1 or 2. Shift 2 selects the
    // largest unit, shift 0 a quarter of it.
    int shift = int(ZAv1ReadBit(r));
    if (s->seq.use_128x128_superblock)
        shift++;
    else if (shift)
        shift += int(ZAv1ReadBit(r)); // lr_unit_extra_shift
    s->LoopRestorationSize[0] = RESTORATION_TILESIZE_MAX >> (2 - shift);
    // The bit is present only when both chroma directions are subsampled and a chroma plane is
    // restored. In other cases chroma takes the luma unit size.
    int uvShift = s->seq.subsampling_x && s->seq.subsampling_y && usesChromaLr ? ZAv1ReadBit(r) : 0;
    s->LoopRestorationSize[1] = s->LoopRestorationSize[0] >> uvShift;
    s->LoopRestorationSize[2] = s->LoopRestorationSize[0] >> uvShift;
}

namespace {

void SkipPoints(ZAv1BitReader* r, int count) {
    for (int i = 0; i < count; i++)
        ZAv1ReadBits(r, 16); // value and scaling
}

} // namespace

// Nothing is stored: the fields are walked only to keep the bit position right, so each count and
// flag that decides how many bits follow must still be evaluated exactly.
void ZAv1SkipFilmGrainParams(ZAv1DecoderState* s, ZAv1BitReader* r) {
    const ZAv1SequenceHeader& q = s->seq;
    if (!q.film_grain_params_present || (!s->show_frame && !s->showable_frame)) return;
    if (!ZAv1ReadBit(r)) return; // apply_grain
    ZAv1ReadBits(r, 16);         // grain_seed; intra frames always update the grain
    int numY = int(ZAv1ReadBits(r, 4));
    SkipPoints(r, numY);
    bool fromLuma = q.mono_chrome ? false : ZAv1ReadBit(r);
    int numCb = 0, numCr = 0;
    // No chroma points are coded when chroma is scaled from luma, or for 4:2:0 without luma
    // points; both counts then stay 0 and steer the reads below.
    if (!q.mono_chrome && !fromLuma &&
        !(q.subsampling_x == 1 && q.subsampling_y == 1 && numY == 0)) {
        numCb = int(ZAv1ReadBits(r, 4));
        SkipPoints(r, numCb);
        numCr = int(ZAv1ReadBits(r, 4));
        SkipPoints(r, numCr);
    }
    ZAv1ReadBits(r, 2); // grain_scaling_minus_8
    int lag = int(ZAv1ReadBits(r, 2));
    // Number of neighbours already visited within the lag: lag 3 gives 2 * 3 * 4 = 24. Chroma has
    // one coefficient more, 25, when luma points exist.
    int numPosLuma = 2 * lag * (lag + 1);
    int numPosChroma = numY ? numPosLuma + 1 : numPosLuma;
    for (int i = 0; numY && i < numPosLuma; i++)
        ZAv1ReadBits(r, 8);
    // Scaling from luma needs chroma coefficients even though numCb is 0, while the 25-bit fields
    // further down depend on the plane's own points alone.
    for (int i = 0; (fromLuma || numCb) && i < numPosChroma; i++)
        ZAv1ReadBits(r, 8);
    for (int i = 0; (fromLuma || numCr) && i < numPosChroma; i++)
        ZAv1ReadBits(r, 8);
    ZAv1ReadBits(r, 4); // ar_coeff_shift_minus_6, grain_scale_shift
    if (numCb) ZAv1ReadBits(r, 25);
    if (numCr) ZAv1ReadBits(r, 25);
    ZAv1ReadBits(r, 2); // overlap_flag, clip_to_restricted_range
}
