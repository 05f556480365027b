/*
 * Walks the chunks of an animated WebP to collect the canvas size, background, loop count and
 * frame records, then decodes a single frame from such a record. A record holds offsets into the
 * caller's bytes, not pixels, so ZWebpDecodeFrame has to be given the same data the walk read; it
 * checks the offsets against the length again before use. The record's imageKind picks the
 * decoder, and a lossy frame gets its alpha plane written in afterwards.
 */
#include "ZWebpAnimation.h"

#include "ZImageEndian.h"
#include "ZImageLimits.h"
#include "ZWebpChunks.h"
#include "ZWebpCodecs.h"

#include <cstring>

namespace {

constexpr int32_t kMaxFrameRecords = 65536;

bool IsTag(const ZWebpChunk& c, const char* tag) {
    return memcmp(c.tag, tag, 4) == 0;
}

void ReadCanvas(const uint8_t* data, int32_t length, ZWebpAnimInfo* info) {
    ZWebpChunk c;
    if (!ZWebpFindChunk(data, length, "VP8X", &c) || c.payloadSize < 10) return;
    // Both sizes are stored less one: a stored 399 gives a canvas 400 wide.
    info->canvasWidth = int32_t(ZImageLe24(data + c.payloadOffset + 4)) + 1;
    info->canvasHeight = int32_t(ZImageLe24(data + c.payloadOffset + 7)) + 1;
}

// The image and alpha sub-chunks of one "ANMF" payload; each must lie wholly
// inside it. Later sub-chunks of a kind replace earlier ones.
void ReadFrameParts(const uint8_t* data, int32_t length, const ZWebpChunk& anmf,
                    ZWebpFrameInfo* f) {
    int64_t end = int64_t(anmf.payloadOffset) + anmf.payloadSize;
    // Sub-chunks start after the 16-byte frame header that ReadFrame parses.
    int32_t pos = anmf.payloadOffset + 16;
    for (;;) {
        ZWebpChunk c;
        if (!ZWebpReadChunkAt(data, length, pos, &c)) return;
        // ZWebpReadChunkAt checks only against the end of the file, so a sub-chunk reaching into
        // the next frame has to be stopped here.
        if (int64_t(c.payloadOffset) + c.payloadSize > end) return;
        int32_t size = int32_t(c.payloadSize);
        if (IsTag(c, "ALPH")) {
            f->hasAlpha = 1;
            f->alphaOffset = c.payloadOffset;
            f->alphaSize = size;
        } else if (IsTag(c, "VP8L") || IsTag(c, "VP8 ")) {
            f->imageKind = IsTag(c, "VP8L") ? 2 : 1;
            f->imageOffset = c.payloadOffset;
            f->imageSize = size;
        }
        // Another sub-chunk needs at least its 8-byte header before the end of this frame.
        if (c.nextOffset <= pos || end - c.nextOffset < 8) return;
        pos = c.nextOffset;
    }
}

ZWebpFrameInfo ReadFrame(const uint8_t* data, int32_t length, const ZWebpChunk& anmf) {
    const uint8_t* p = data + anmf.payloadOffset;
    ZWebpFrameInfo f;
    // Positions are stored halved, so a stored 5 places the frame at x = 10.
    f.x = int32_t(ZImageLe24(p)) * 2;
    f.y = int32_t(ZImageLe24(p + 3)) * 2;
    f.width = int32_t(ZImageLe24(p + 6)) + 1;
    f.height = int32_t(ZImageLe24(p + 9)) + 1;
    f.duration = int32_t(ZImageLe24(p + 12));
    // The stored bit means "do not blend", hence the inversion.
    f.blend = (p[15] & 2) ? 0 : 1;
    f.dispose = p[15] & 1;
    // 24 is the frame header plus one sub-chunk header. A shorter payload keeps imageKind 0, which
    // ZWebpDecodeFrame refuses.
    if (anmf.payloadSize >= 24) ReadFrameParts(data, length, anmf, &f);
    return f;
}

} // namespace

bool ZWebpReadAnimation(const uint8_t* data, int32_t length, ZWebpAnimInfo* info,
                        ZWebpFrameInfo* frames, int32_t capacity) {
    if (!info) return false;
    *info = ZWebpAnimInfo();
    ZWebpRiffHeader riff;
    // 20 bytes hold the 12-byte file header and one chunk header.
    if (length <= 19 || !ZWebpIsWebp(data, length) || !ZWebpReadRiffHeader(data, length, &riff))
        return false;
    capacity = capacity < 0 ? 0 : capacity > kMaxFrameRecords ? kMaxFrameRecords : capacity;
    if (!frames) capacity = 0;
    ReadCanvas(data, length, info);
    bool sawAnim = false;
    int32_t pos = 12;
    int32_t furthest = 12;
    ZWebpChunk c;
    while (ZWebpReadChunkAt(data, length, pos, &c)) {
        if (IsTag(c, "ANIM") && c.payloadSize >= 6) {
            info->background = ZImageLe32(data + c.payloadOffset);
            info->loopCount = ZImageLe16(data + c.payloadOffset + 4);
            sawAnim = true;
        } else if (IsTag(c, "ANMF") && c.payloadSize >= 16) {
            // Counting goes on past the capacity, so a call without an array tells how many
            // records to allocate.
            if (info->frameCount < capacity) frames[info->frameCount] = ReadFrame(data, length, c);
            info->frameCount++;
        }
        if (c.nextOffset <= furthest || length - c.nextOffset < 8) break;
        furthest = pos = c.nextOffset;
    }
    // Only `info` is cleared here; records already written to `frames` stay.
    if (!sawAnim) {
        *info = ZWebpAnimInfo();
        return false;
    }
    return true;
}

bool ZWebpDecodeFrame(const uint8_t* data, int32_t length, const ZWebpFrameInfo& frame,
                      ZBytes* pixels, int32_t* width, int32_t* height) {
    if (!data || !pixels || !width || !height || length <= 11 ||
        uint32_t(length) > kZWebpMaxFileBytes)
        return false;
    // The sum is taken in 64 bits because two large int32_t values could overflow before the
    // comparison.
    if (frame.imageSize <= 0 || frame.imageOffset < 0 ||
        int64_t(frame.imageOffset) + frame.imageSize > length)
        return false;
    const uint8_t* image = data + frame.imageOffset;
    if (frame.imageKind == 2) return ZVp8lDecode(image, frame.imageSize, pixels, width, height);
    if (frame.imageKind != 1) return false;
    if (!ZVp8Decode(image, frame.imageSize, pixels, width, height)) return false;
    if (!frame.hasAlpha) return true;
    bool alphaInside = frame.alphaSize > 0 && frame.alphaOffset >= 0 &&
                       int64_t(frame.alphaOffset) + frame.alphaSize <= length;
    // Alpha goes into the decoded pixels, so it has to follow ZVp8Decode and use the size that
    // call returned.
    if (alphaInside && ZWebpApplyAlpha(data + frame.alphaOffset, frame.alphaSize, *width, *height,
                                       pixels->WritableData()))
        return true;
    pixels->Clear();
    return false;
}
