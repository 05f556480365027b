/*
 * Decodes frame 0 of a GIF and returns it at the size of the logical screen. A frame that fills
 * the screen is handed over as it is; a smaller or shifted one is copied onto a transparent canvas
 * and clipped at the right and bottom edges.
 */
#include "ZGifFile.h"
#include "ZImageDecodeParts.h"
#include "ZImageLimits.h"

#include <cstring>

bool ZDecodeGifFirstFrame(const uint8_t* data, int32_t length, int32_t* width, int32_t* height,
                          ZBytes* pixels) {
    ZGifFile gif;
    if (!gif.Parse(data, length)) return false;
    int32_t sw = gif.ScreenWidth(), sh = gif.ScreenHeight();
    if (!ZImageSizeAllowed(sw, sh)) return false;
    int32_t left = 0, top = 0, fw = 0, fh = 0;
    if (!gif.FrameInfo(0, &left, &top, &fw, &fh) || fw == 0 || fh == 0 || fw > sw || fh > sh)
        return false;
    ZBytes frame = gif.DecodeFrameRgba(0);
    // DecodeFrameRgba signals failure by size alone, and the copy below relies on fw x fh full
    // pixels.
    if (frame.Size() < int64_t(fw) * fh * 4) return false;
    *width = sw;
    *height = sh;
    if (left == 0 && top == 0 && fw == sw && fh == sh) {
        *pixels = static_cast<ZBytes&&>(frame);
        return true;
    }
    // No background colour is painted: outside the frame stays transparent black.
    ZBytes canvas = ZBytes::Zeroed(sw * sh * 4);
    if (canvas.Size() != sw * sh * 4) return false;
    // A frame no larger than the screen can still stick out: at left 80, a 40-wide frame on a
    // 100-wide screen keeps its first 20 columns.
    for (int32_t y = 0; y < fh && top + y < sh; y++) {
        const uint8_t* in = frame.Data() + int64_t(y) * fw * 4;
        uint8_t* out = canvas.WritableData() + (int64_t(top + y) * sw + left) * 4;
        for (int32_t x = 0; x < fw && left + x < sw; x++)
            if (in[4 * x + 3] != 0) memcpy(out + 4 * x, in + 4 * x, 4);
    }
    *pixels = static_cast<ZBytes&&>(canvas);
    return true;
}
