// The format of the leading bytes; the tests run in a fixed order and the
// first that holds wins. TGA has no signature and is found by its hint only.
#include "ZAvifBrand.h"
#include "ZImageDecode.h"
#include "ZImageEndian.h"
#include "ZPsd.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxInput = 0x40000000;
constexpr uint32_t kSvgScan = 1024;

// The first directory entry points past the directory at a PNG or at a
// bitmap header that fits in the entry.
bool LooksLikeIconDirectory(const uint8_t* d, uint32_t length) {
    if (length < 22 || ZImageLe16(d) != 0) return false;
    uint16_t type = ZImageLe16(d + 2), count = ZImageLe16(d + 4);
    if ((type != 1 && type != 2) || count == 0) return false;
    uint64_t directoryEnd = 6 + 16 * uint64_t(count);
    uint32_t size = ZImageLe32(d + 14), offset = ZImageLe32(d + 18);
    if (directoryEnd > length || offset < directoryEnd || uint64_t(offset) + size > length)
        return false;
    const uint8_t* p = d + offset;
    if (size >= 8 && memcmp(p, "\x89PNG", 4) == 0) return true;
    if (size < 40) return false;
    uint32_t header = ZImageLe32(p);
    return header >= 40 && header <= size;
}

bool ContainsSvgTag(const uint8_t* d, uint32_t length) {
    if (length < 15) return false;
    uint32_t last = (length < kSvgScan ? length : kSvgScan) - 4;
    for (uint32_t i = 0; i <= last; i++) {
        if (d[i] == '<' && (d[i + 1] | 0x20) == 's' && (d[i + 2] | 0x20) == 'v' &&
            (d[i + 3] | 0x20) == 'g')
            return true;
    }
    return false;
}

} // namespace

int32_t ZSniffImageFormat(const uint8_t* d, uint32_t length) {
    if (!d || length < 4 || length > kMaxInput) return -1;
    if (d[0] == 'B' && d[1] == 'M') return kZImageBmp;
    if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return kZImageJpeg;
    if (length >= 8 && memcmp(d, "\x89PNG", 4) == 0) return kZImagePng;
    if (length >= 6 && memcmp(d, "GIF8", 4) == 0) return kZImageGif;
    if (memcmp(d, "qoif", 4) == 0) return kZImageQoi;
    if (length >= 12 && memcmp(d, "RIFF", 4) == 0 && memcmp(d + 8, "WEBP", 4) == 0)
        return kZImageWebp;
    if (memcmp(d, "II\x2A\x00", 4) == 0 || memcmp(d, "MM\x00\x2A", 4) == 0) return kZImageTiff;
    if (ZPsdSniff(d, length)) return kZImagePsd;
    if (ZAvifHasAvifBrand(d, length)) return kZImageAvif;
    if (LooksLikeIconDirectory(d, length)) return kZImageIco;
    if (ContainsSvgTag(d, length)) return kZImageSvg;
    return -1;
}

// The whole text is compared, not its end: "photo.tga" is not ".tga".
int32_t ZImageFormatFromHint(const ZString& hint) {
    if (hint.IsEmpty()) return -1;
    ZString lower = ZString::FromData(hint.CStr(), hint.Length());
    lower.MakeLower();
    static const struct {
        const char* extension;
        int32_t format;
    } kHints[] = {
        {".tga", kZImageTga}, {".ico", kZImageIco}, {".cur", kZImageIco},   {".psd", kZImagePsd},
        {".psb", kZImagePsd}, {".svg", kZImageSvg}, {".avif", kZImageAvif},
    };
    for (const auto& h : kHints)
        if (lower.Compare(h.extension) == 0 && lower.Length() == int32_t(strlen(h.extension)))
            return h.format;
    return ZIsCameraRawExtension(hint) ? kZImageTiff : -1;
}

bool ZIsCameraRawExtension(const ZString& hint) {
    static const char* const kRaw[] = {".nef", ".cr2", ".dng", ".arw", ".orf", ".rw2"};
    if (hint.Length() != 4) return false;
    for (const char* raw : kRaw)
        if (hint.CompareNoCase(raw) == 0) return true;
    return false;
}
