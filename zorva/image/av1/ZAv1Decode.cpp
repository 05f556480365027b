// The OBU loop: sequence headers, frame headers and tile groups, up to the
// first shown frame.
#include "ZAv1Decode.h"

#include "ZAlloc.h"
#include "ZAv1BitReader.h"
#include "ZAv1Constants.h"
#include "ZAv1DecodeObserver.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Obu.h"
#include "ZAv1Output.h"
#include "ZAv1TileGroup.h"

// Decodes a payload of OBUs into one image. The optional configuration is scanned for a sequence
// header first; then RunObus walks the payload and gives each OBU to HandleObu, which parses
// headers and passes tile data on to TileGroup. A Run carries the decoder state and the latest
// sequence header through these steps, and its two frame flags tell the loop when to stop. Frames
// are refused until a sequence header has been accepted, and tile data until a frame header has
// been seen.
int64_t ZAv1MaxPixels = int64_t(1) << 28;

namespace {

struct Run {
    // Unset until ZAv1DecodeObserved allocates it, which happens after ScanConfig, so the scan may
    // touch only seq and haveSeq.
    ZAv1DecoderState* s;
    ZAv1SequenceHeader seq;
    bool haveSeq = false;
    bool frameComplete = false;
    bool frameShown = false;
    const ZAv1DecodeObserver* observer;
};

// Sequence headers among the configuration OBUs; a malformed OBU ends the scan.
void ScanConfig(Run* run, const uint8_t* config, int64_t length) {
    int64_t at = 0;
    while (config && at < length) {
        ZAv1ObuHeader h;
        if (!ZAv1ReadObuHeader(config + at, length - at, &h)) return;
        const uint8_t* payload = config + at + h.headerLength;
        if (h.obu_type == OBU_SEQUENCE_HEADER && h.obu_size > 0 &&
            ZAv1ParseSequenceHeader(payload, int64_t(h.obu_size), &run->seq))
            run->haveSeq = true;
        at += h.headerLength + int64_t(h.obu_size);
    }
}

bool StartFrame(Run* run, const ZAv1ObuHeader& h, ZAv1BitReader* r) {
    if (!run->haveSeq) return false;
    ZAv1DecoderState* s = run->s;
    // The state gets its own copy, so a sequence header parsed later takes effect only when the
    // next frame starts.
    s->seq = run->seq;
    s->temporal_id = h.temporal_id;
    s->spatial_id = h.spatial_id;
    // Without this reset, a payload ending inside this frame would still succeed on the strength
    // of an earlier, unshown one.
    run->frameComplete = false;
    if (!ZAv1ParseFrameHeader(s, r)) return false;
    if (run->observer && run->observer->frameHeader)
        run->observer->frameHeader(run->observer->user, s);
    return true;
}

bool TileGroup(Run* run, const uint8_t* data, int64_t size) {
    bool frameDone = false;
    if (!ZAv1DecodeTileGroup(run->s, data, size, run->observer, &frameDone)) return false;
    if (frameDone) {
        run->frameComplete = true;
        run->frameShown = run->s->show_frame;
    }
    return true;
}

bool FrameObu(Run* run, const ZAv1ObuHeader& h, const uint8_t* obu, int64_t size) {
    ZAv1BitReader r;
    ZAv1BitReaderInit(&r, obu, size);
    if (!StartFrame(run, h, &r) || !ZAv1ByteAlignment(&r)) return false;
    int64_t used = ZAv1BytePosition(&r);
    // At least one byte must follow the aligned header: with size 20 and used 12, TileGroup gets 8
    // bytes.
    if (used >= size || !run->s->SeenFrameHeader) return false;
    return TileGroup(run, obu + used, size - used);
}

bool HandleObu(Run* run, const ZAv1ObuHeader& h, const uint8_t* obu, int64_t size) {
    ZAv1DecoderState* s = run->s;
    switch (h.obu_type) {
    case OBU_SEQUENCE_HEADER:
        if (!ZAv1ParseSequenceHeader(obu, size, &run->seq)) return false;
        run->haveSeq = true;
        return true;
    case OBU_TEMPORAL_DELIMITER:
        // Lets the next frame header be parsed instead of being skipped as a repeat.
        s->SeenFrameHeader = 0;
        return true;
    case OBU_FRAME_HEADER:
    case OBU_REDUNDANT_FRAME_HEADER: {
        if (!run->haveSeq) return false;
        if (s->SeenFrameHeader) return true;
        ZAv1BitReader r;
        ZAv1BitReaderInit(&r, obu, size);
        return StartFrame(run, h, &r);
    }
    case OBU_FRAME:
        return FrameObu(run, h, obu, size);
    case OBU_TILE_GROUP:
        if (!run->haveSeq || !s->SeenFrameHeader || size <= 0) return false;
        return TileGroup(run, obu, size);
    default:
        return true; // metadata, tile lists, padding, reserved
    }
}

bool RunObus(Run* run, const uint8_t* payload, int64_t length) {
    int64_t at = 0;
    // A complete but unshown frame does not end the loop; decoding goes on to the next one.
    while (at < length && !(run->frameComplete && run->frameShown)) {
        ZAv1ObuHeader h;
        if (!ZAv1ReadObuHeader(payload + at, length - at, &h)) return false;
        const uint8_t* obu = payload + at + h.headerLength;
        at += h.headerLength + int64_t(h.obu_size);
        if (!HandleObu(run, h, obu, int64_t(h.obu_size))) return false;
    }
    // False when no frame was completed or the last one started was left unfinished.
    return run->frameComplete;
}

} // namespace

bool ZAv1DecodeObserved(const uint8_t* payload, int64_t length, ZAv1Image* image,
                        const uint8_t* config, int64_t configLength,
                        const ZAv1DecodeObserver* observer) {
    if (!payload || length <= 0 || !image) return false;
    *image = ZAv1Image();
    Run run;
    run.observer = observer;
    ScanConfig(&run, config, configLength);
    run.s = static_cast<ZAv1DecoderState*>(ZCalloc(1, sizeof(ZAv1DecoderState)));
    if (!run.s) return false;
    run.s->Observer = observer;
    // The image is output only after the OBUs succeed, and before the buffers are released.
    bool ok = RunObus(&run, payload, length) && ZAv1OutputImage(run.s, image);
    ZAv1ReleaseBuffers(run.s);
    ZFree(run.s);
    // A failure hands back no part of a picture.
    if (!ok) *image = ZAv1Image();
    return ok;
}

bool ZAv1Decode(const uint8_t* payload, int64_t length, ZAv1Image* image, const uint8_t* config,
                int64_t configLength) {
    return ZAv1DecodeObserved(payload, length, image, config, configLength, nullptr);
}
