// The decode front end: image bytes in, 8-bit RGBA out. The format is found
// from the leading bytes, else from a hint (a file extension with its dot);
// GIFs give their first frame on a transparent screen-sized canvas, icons
// their best entry. Results are rows from the top, R G B A, straight alpha,
// at most 2^28 pixels and 1 GiB. On false the outputs are undefined.
//
// No global state: separate calls may run on separate threads.
#pragma once

#include "ZBytes.h"
#include "ZString.h"

#include <cstdint>

enum ZImageFormat : int32_t {
    kZImageBmp = 0,
    kZImageJpeg = 1,
    kZImagePng = 2,
    kZImageGif = 3,
    kZImageQoi = 4,
    kZImageTga = 5,
    kZImageTiff = 6, // camera RAW files too
    kZImageWebp = 7,
    kZImageIco = 8, // and cursors
    kZImagePsd = 9, // and PSB
    kZImageSvg = 10,
    kZImageAvif = 11,
};

bool ZDecodeImageRgba(const uint8_t* data, uint32_t length, const ZString& hint, int32_t* width,
                      int32_t* height, ZBytes* pixels);
// progressive (may be null): set when the picture came from a progressive JPEG.
bool ZDecodeImageRgbaEx(const uint8_t* data, uint32_t length, const ZString& hint, int32_t* width,
                        int32_t* height, ZBytes* pixels, bool* progressive);
// The format code of the leading bytes, or -1.
int32_t ZSniffImageFormat(const uint8_t* data, uint32_t length);
// The whole hint, lower-cased, is one of the camera RAW extensions.
bool ZIsCameraRawExtension(const ZString& hint);
// The format code of a hint when no signature matched, or -1.
int32_t ZImageFormatFromHint(const ZString& hint);
bool ZDecodeImageAs(int32_t format, const uint8_t* data, uint32_t length, int32_t* width,
                    int32_t* height, ZBytes* pixels, bool* progressive);
// Positive sizes within the limits and at least width x height x 4 bytes.
bool ZCheckRgbaResult(const ZBytes& pixels, int32_t width, int32_t height);
