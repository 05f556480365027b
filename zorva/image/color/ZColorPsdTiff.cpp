// ICC profiles of PSD (image resource 0x040F) and TIFF (tag 34675) files.
#include "ZColorFinderLimits.h"
#include "ZColorManagement.h"
#include "ZColorProfileFinders.h"
#include "ZTiffIfd.h"

#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

void ZApplyPsdColorProfile(const uint8_t* data, int64_t length, uint8_t* pixels, int32_t width,
                           int32_t height) {
    int64_t n = ZColorPixelCount(pixels, width, height);
    // 34 is the 26-byte header plus the two 4-byte lengths read below.
    if (n == 0 || !data || length < 34 || memcmp(data, "8BPS", 4) != 0) return;
    int64_t modeBytes = Be32(data + 26);
    if (30 + modeBytes + 4 > length) return;
    int64_t at = 34 + modeBytes;
    int64_t end = at + Be32(data + 30 + modeBytes);
    // A cut-off file is searched as far as it goes.
    if (end > length) end = length;
    if (end - at < 12) return;
    while (at + 6 <= end && memcmp(data + at, "8BIM", 4) == 0) {
        uint32_t id = uint32_t(data[at + 4] << 8 | data[at + 5]);
        at += 6;
        if (at >= end) return;
        // The name is a length byte plus its characters, padded to an even size: an empty name
        // takes 2 bytes, four letters take 6.
        int64_t name = 1 + data[at];
        at += name + (name & 1);
        if (at + 4 > end) return;
        int64_t size = Be32(data + at);
        at += 4;
        if (at + size > end) return;
        // A profile of unsuitable size is passed over and the walk goes on.
        if (id == 0x040F && size >= kZIccMinBytes && size <= kZIccMaxBytes) {
            ZIccApplyProfile(data + at, size, pixels, n);
            return;
        }
        // Resource data is padded to even length, and the padding is not counted in size.
        at += size + (size & 1);
    }
}

void ZApplyTiffColorProfile(const uint8_t* data, int64_t length, uint8_t* pixels, int32_t width,
                            int32_t height) {
    int64_t n = ZColorPixelCount(pixels, width, height);
    ZTiffHeader header;
    if (n == 0 || !data || length < 16 || !ZTiffReadHeader(data, length, &header)) return;
    ZTiffEntry entries[256];
    int32_t count =
        ZTiffReadIfd(data, length, header.firstIfd, header.bigEndian, entries, 256, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        const ZTiffEntry& e = entries[i];
        // The count is used as a byte length and the value as a file offset, because data of more
        // than 4 bytes is stored outside the entry.
        if (e.tag != 34675 || e.count < kZIccMinBytes || e.count > kZIccMaxBytes) continue;
        // Added in 64 bits so that a large offset cannot wrap past the check.
        if (int64_t(e.value) + e.count > length) continue;
        ZIccApplyProfile(data + e.value, e.count, pixels, n);
        return;
    }
}
