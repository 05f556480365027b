// One decoder per format code. Each format object lives in this frame for
// the one call; embedded colour descriptions are applied after decoding.
#include "ZAvifFile.h"
#include "ZBmpFile.h"
#include "ZColorProfileFinders.h"
#include "ZExifInfo.h"
#include "ZImageDecode.h"
#include "ZImageDecodeParts.h"
#include "ZImageLimits.h"
#include "ZJpegFile.h"
#include "ZPngFile.h"
#include "ZPsd.h"
#include "ZQoiFile.h"
#include "ZRawStrips.h"
#include "ZSvg.h"
#include "ZTgaFile.h"
#include "ZTiffFile.h"
#include "ZWebpFile.h"

#include <cstring>

namespace {

// 1 GiB, which also keeps the conversion of the length to int32_t lossless.
constexpr uint32_t kMaxInput = 0x40000000;

// A BMP height may be negative to mark rows stored from the top; -480 is reported as 480, since
// the final check accepts positive sizes only.
bool DecodeBmp(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels) {
    ZBmpFile bmp;
    if (!bmp.Parse(data, length)) return false;
    *w = bmp.Width();
    *h = bmp.Height() < 0 ? -bmp.Height() : bmp.Height();
    *pixels = bmp.DecodeRgba();
    // DecodeRgba returns no status, so an empty or short buffer is how its failure shows.
    return ZCheckRgbaResult(*pixels, *w, *h);
}

bool DecodeJpeg(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels,
                bool* progressive) {
    ZJpegFile jpeg;
    if (!jpeg.Parse(data, length) || !jpeg.DecodeRgba(pixels)) return false;
    if (progressive) *progressive = jpeg.FrameMarker() == kZJpegSof2;
    *w = jpeg.Width();
    *h = jpeg.Height();
    if (!ZCheckRgbaResult(*pixels, *w, *h)) return false;
    // The conversion writes in place, so the buffer must not be shared with another ZBytes. If
    // MakeUnique fails, the picture is still returned, with its colours unconverted. The profile
    // is looked up in the file bytes because the decoded pixels no longer carry it.
    if (pixels->MakeUnique()) ZApplyJpegColorProfile(data, length, pixels->WritableData(), *w, *h);
    return true;
}

bool DecodePng(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels) {
    ZPngFile png;
    if (!png.Parse(data, length) || !png.DecodeRgba(pixels)) return false;
    *w = int32_t(png.Width());
    *h = int32_t(png.Height());
    if (!ZCheckRgbaResult(*pixels, *w, *h)) return false;
    // Takes the parsed PNG object where the other formats pass the file bytes, so png must still
    // be alive here.
    if (pixels->MakeUnique()) ZApplyPngColorProfile(png, pixels->WritableData(), *w, *h);
    return true;
}

bool DecodeQoi(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels) {
    ZQoiFile qoi;
    if (!qoi.Parse(data, length)) return false;
    // Checked before the sizes are narrowed to int32_t and multiplied.
    if (!ZImageSizeAllowed(qoi.Width(), qoi.Height())) return false;
    *w = int32_t(qoi.Width());
    *h = int32_t(qoi.Height());
    // The object already holds R, G, B, A rows from the top: share them.
    *pixels = qoi.Pixels();
    // Stricter than ZCheckRgbaResult: the buffer must match the size exactly, with no spare bytes.
    return pixels->Size() == int64_t(*w) * *h * 4;
}

bool DecodeTga(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels) {
    ZTgaFile tga;
    if (!tga.Parse(data, length)) return false;
    *w = tga.Header().width;
    *h = tga.Header().height;
    *pixels = tga.DecodeRgba();
    // As with BMP, this check is the only place where a failed DecodeRgba is noticed.
    return ZCheckRgbaResult(*pixels, *w, *h);
}

bool DecodePsd(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels) {
    // The decoder writes the sizes itself, so they are read only after it has succeeded.
    if (!ZPsdDecodeRgba(data, length, w, h, pixels) || !ZCheckRgbaResult(*pixels, *w, *h))
        return false;
    if (pixels->MakeUnique()) ZApplyPsdColorProfile(data, length, pixels->WritableData(), *w, *h);
    return true;
}

// The TIFF's own image, else (camera raw files) the largest embedded JPEG
// preview, else the uncompressed sensor data.
bool DecodeTiff(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels,
                bool* progressive) {
    {
        // The inner block frees the TIFF object before a preview or sensor data is decoded, so the
        // two do not hold memory together.
        ZTiffFile tiff;
        if (tiff.Parse(data, length)) *pixels = tiff.DecodeRgba();
        if (pixels->Size() > 0) {
            *w = int32_t(tiff.Width());
            *h = int32_t(tiff.Height());
            // Once the TIFF has given pixels, a failed check ends the decode; the preview is not
            // tried.
            if (!ZCheckRgbaResult(*pixels, *w, *h)) return false;
            if (pixels->MakeUnique())
                ZApplyTiffColorProfile(data, length, pixels->WritableData(), *w, *h);
            return true;
        }
    }
    ZBytes preview;
    // The preview goes through the normal JPEG path, so the size, the progressive flag and any
    // colour profile come from the embedded JPEG and not from the TIFF around it. The recursion is
    // one level deep, as the JPEG case does not call back.
    if (ZExifFindRawPreview(data, length, &preview) && preview.Size() >= 2)
        return ZDecodeImageAs(kZImageJpeg, preview.Data(), uint32_t(preview.Size()), w, h, pixels,
                              progressive);
    if (!ZDecodeRawStrips(data, length, w, h, pixels) || !ZCheckRgbaResult(*pixels, *w, *h))
        return false;
    // Sensor data has no file of its own, so the profile is looked up in the surrounding TIFF.
    if (pixels->MakeUnique()) ZApplyTiffColorProfile(data, length, pixels->WritableData(), *w, *h);
    return true;
}

bool DecodeWebp(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels) {
    ZWebpFile webp;
    if (!webp.Parse(data, length) || !webp.DecodeRgba(pixels, w, h)) return false;
    if (!ZCheckRgbaResult(*pixels, *w, *h)) return false;
    if (pixels->MakeUnique()) ZApplyWebpColorProfile(data, length, pixels->WritableData(), *w, *h);
    return true;
}

bool DecodeAvif(const uint8_t* data, int32_t length, int32_t* w, int32_t* h, ZBytes* pixels) {
    ZAvifFile avif;
    if (!avif.Parse(data, length) || !avif.DecodeRgba(pixels, w, h)) return false;
    // Unlike its neighbours, this path applies no profile after decoding.
    return ZCheckRgbaResult(*pixels, *w, *h);
}

} // namespace

bool ZCheckRgbaResult(const ZBytes& pixels, int32_t width, int32_t height) {
    // The size limit is tested before the multiplication: two sides near 2^31 times 4 would
    // overflow even 64 bits. Larger buffers pass; a 100 x 50 picture needs at least 20000 bytes.
    return pixels.Size() > 0 && ZImageSizeAllowed(width, height) &&
           pixels.Size() >= int64_t(width) * height * 4;
}

bool ZDecodeImageAs(int32_t format, const uint8_t* data, uint32_t length, int32_t* width,
                    int32_t* height, ZBytes* pixels, bool* progressive) {
    // Cleared before the argument checks, so it reads false for each format that does not set it.
    if (progressive) *progressive = false;
    if (!data || length == 0 || length > kMaxInput || !width || !height || !pixels) return false;
    int32_t n = int32_t(length);
    switch (format) {
    case kZImageBmp:
        return DecodeBmp(data, n, width, height, pixels);
    case kZImageJpeg:
        return DecodeJpeg(data, n, width, height, pixels, progressive);
    case kZImagePng:
        return DecodePng(data, n, width, height, pixels);
    case kZImageGif:
        // The GIF and icon decoders check their sizes themselves, so their results are returned as
        // they are.
        return ZDecodeGifFirstFrame(data, n, width, height, pixels);
    case kZImageQoi:
        return DecodeQoi(data, n, width, height, pixels);
    case kZImageTga:
        return DecodeTga(data, n, width, height, pixels);
    case kZImageIco:
        return ZDecodeBestIcon(data, n, width, height, pixels);
    case kZImageTiff:
        // The progressive flag is passed on because a camera raw file may end up as its JPEG
        // preview.
        return DecodeTiff(data, n, width, height, pixels, progressive);
    case kZImagePsd:
        return DecodePsd(data, n, width, height, pixels);
    case kZImageWebp:
        return DecodeWebp(data, n, width, height, pixels);
    case kZImageAvif:
        return DecodeAvif(data, n, width, height, pixels);
    case kZImageSvg:
        return ZRasterizeSvg(data, length, width, height, pixels);
    default:
        return false;
    }
}

bool ZDecodeImageRgbaEx(const uint8_t* data, uint32_t length, const ZString& hint, int32_t* width,
                        int32_t* height, ZBytes* pixels, bool* progressive) {
    // Cleared here as well, since the returns below can happen before ZDecodeImageAs is reached.
    if (progressive) *progressive = false;
    if (!data || length < 4 || length > kMaxInput || !width || !height || !pixels) return false;
    int32_t format = ZSniffImageFormat(data, length);
    // The bytes outrank the hint: data starting with "BM" is decoded as BMP even with the hint
    // ".tga". If that decoder then fails, the hint is not tried.
    if (format < 0) format = ZImageFormatFromHint(hint);
    if (format < 0) return false;
    return ZDecodeImageAs(format, data, length, width, height, pixels, progressive);
}

bool ZDecodeImageRgba(const uint8_t* data, uint32_t length, const ZString& hint, int32_t* width,
                      int32_t* height, ZBytes* pixels) {
    return ZDecodeImageRgbaEx(data, length, hint, width, height, pixels, nullptr);
}
