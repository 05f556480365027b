// Frame 0 of an animation on its canvas. Later frames and disposal are not
// needed for a still picture.
#include "ZImageEndian.h"
#include "ZImageLimits.h"
#include "ZWebpAnimation.h"

#include <cstring>

namespace {

void FillBackground(uint8_t* canvas, int64_t pixels, uint32_t colour) {
    uint8_t px[4] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                     uint8_t(colour >> 24)};
    for (int64_t i = 0; i < pixels; i++)
        memcpy(canvas + i * 4, px, 4);
}

void Place(const ZBytes& frame, int32_t fw, int32_t fh, const ZWebpFrameInfo& info, uint8_t* canvas,
           int32_t cw) {
    for (int32_t row = 0; row < fh; row++) {
        const uint8_t* src = frame.Data() + int64_t(row) * fw * 4;
        uint8_t* dst = canvas + ((int64_t(info.y) + row) * cw + info.x) * 4;
        if (!info.blend) {
            memcpy(dst, src, size_t(fw) * 4);
            continue;
        }
        for (int32_t i = 0; i < fw; i++)
            ZWebpBlendPixel(src + i * 4, dst + i * 4);
    }
}

// Whether the size the frame's bitstream declares fits the canvas at the
// frame's place; true when it cannot be read, for the decoder to judge. A
// frame that does not fit is refused after decoding anyway, so this only
// spares decoding, say, a 16383 x 16383 frame on a small canvas.
bool FrameFits(const uint8_t* data, int32_t length, const ZWebpFrameInfo& info, int32_t cw,
               int32_t ch) {
    if (info.imageOffset < 0 || info.imageSize < 10 ||
        int64_t(info.imageOffset) + info.imageSize > length)
        return true;
    const uint8_t* p = data + info.imageOffset;
    int64_t w = 0, h = 0;
    if (info.imageKind == 1) {
        w = ZImageLe16(p + 6) & 0x3fff;
        h = ZImageLe16(p + 8) & 0x3fff;
    } else if (info.imageKind == 2) {
        uint32_t v = ZImageLe32(p + 1);
        w = (v & 0x3fff) + 1;
        h = (v >> 14 & 0x3fff) + 1;
    } else {
        return true;
    }
    return int64_t(info.x) + w <= cw && int64_t(info.y) + h <= ch;
}

} // namespace

void ZWebpBlendPixel(const uint8_t* src, uint8_t* dst) {
    uint32_t as = src[3];
    if (as == 0) return;
    if (as == 255) {
        memcpy(dst, src, 3);
        dst[3] = 255;
        return;
    }
    uint32_t v = uint32_t(dst[3]) * (255 - as);
    uint32_t w = as * 255 + v;
    for (int32_t c = 0; c < 3; c++)
        dst[c] = uint8_t((v * dst[c] + (w >> 1) + as * src[c] * 255) / w);
    dst[3] = uint8_t((w + 127) / 255);
}

bool ZWebpDecodeFirstFrame(const uint8_t* data, int32_t length, ZBytes* pixels, int32_t* width,
                           int32_t* height) {
    ZWebpAnimInfo anim;
    ZWebpFrameInfo info;
    if (!ZWebpReadAnimation(data, length, &anim, &info, 1) || anim.frameCount < 1) return false;
    if (!ZImageSizeAllowed(anim.canvasWidth, anim.canvasHeight) ||
        !FrameFits(data, length, info, anim.canvasWidth, anim.canvasHeight))
        return false;
    ZBytes frame;
    int32_t fw = 0, fh = 0;
    if (!ZWebpDecodeFrame(data, length, info, &frame, &fw, &fh)) return false;
    if (!ZImageSizeAllowed(fw, fh) || frame.Size() < int64_t(fw) * fh * 4) return false;
    int32_t cw = anim.canvasWidth, ch = anim.canvasHeight;
    if (!info.blend && info.x == 0 && info.y == 0 && fw == cw && fh == ch) {
        *pixels = static_cast<ZBytes&&>(frame);
        *width = fw;
        *height = fh;
        return true;
    }
    if (int64_t(cw) < int64_t(info.x) + fw || int64_t(ch) < int64_t(info.y) + fh) return false;
    int64_t bytes = int64_t(cw) * ch * 4;
    ZBytes canvas = ZBytes::WithSize(int32_t(bytes), false);
    if (canvas.Size() != bytes) return false;
    FillBackground(canvas.WritableData(), int64_t(cw) * ch, anim.background);
    Place(frame, fw, fh, info, canvas.WritableData(), cw);
    *pixels = static_cast<ZBytes&&>(canvas);
    *width = cw;
    *height = ch;
    return true;
}
