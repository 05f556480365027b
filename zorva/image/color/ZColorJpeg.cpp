// The ICC profile of a JPEG (APP2 "ICC_PROFILE" chunks), else its Exif
// colour space.
#include "ZColorFinderLimits.h"
#include "ZColorManagement.h"
#include "ZColorProfileFinders.h"
#include "ZExifInfo.h"

#include "ZBytes.h"

#include <cstring>

namespace {

// The payload points into the file buffer, so a chunk is valid only as long as that buffer.
struct IccChunk {
    const uint8_t* payload;
    int64_t size;
    uint8_t sequence, count;
};

// Calls visit for every ICC APP2 segment until it returns true.
template <class Visit>
void ForEachIccChunk(const uint8_t* d, int64_t length, Visit visit) {
    int64_t at = 2;
    while (at < length && d[at] == 0xFF) {
        // A marker may be preceded by any number of 0xFF fill bytes.
        while (at < length && d[at] == 0xFF)
            ++at;
        if (at >= length) return;
        uint8_t code = d[at++];
        // Ends at end-of-image or start-of-scan, since entropy-coded data follows the latter.
        if (code == 0xD9 || code == 0xDA) return;
        // These markers stand alone and have no length field to read.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        if (at + 2 > length) return;
        // The length counts its own two bytes, so a value below 2 is malformed.
        int64_t size = d[at] << 8 | d[at + 1];
        if (size < 2 || at + size > length) return;
        const uint8_t* seg = d + at + 2;
        // 16 is the length field, the 12-byte identifier, the sequence and the count. The size
        // test comes first so that these bytes can be read; a size of 3160 leaves 3144 payload
        // bytes.
        if (code == 0xE2 && size > 16 && memcmp(seg, "ICC_PROFILE\0", 12) == 0 &&
            visit(IccChunk{seg + 14, size - 16, seg[12], seg[13]}))
            return;
        at += size;
        if (length - at < 4) return;
    }
}

bool ApplyIcc(const uint8_t* d, int64_t length, uint8_t* pixels, int64_t n) {
    IccChunk first{};
    bool found = false;
    ForEachIccChunk(d, length, [&](const IccChunk& c) { return found = true, first = c, true; });
    if (!found || first.sequence == 0 || first.count == 0 || first.count < first.sequence)
        return false;
    if (first.count == 1) {
        // The result is ignored: once a profile is found, true keeps the Exif fallback from
        // running even if nothing was converted.
        ZIccApplyProfile(first.payload, first.size, pixels, n);
        return true;
    }
    // Indexed by sequence number, which is at most 255; entry 0 stays unused.
    IccChunk parts[256] = {};
    int64_t total = 0;
    for (int k = 1; k <= first.count; ++k) {
        bool have = false;
        // Scans the file again for each number, so chunks may be stored in any order. The first of
        // duplicates wins, and one missing number gives up the profile.
        ForEachIccChunk(d, length, [&](const IccChunk& c) {
            if (c.sequence != k || c.count != first.count) return false;
            parts[k] = c;
            return have = true;
        });
        if (!have) return false;
        total += parts[k].size;
    }
    if (total < kZIccMinBytes || total > kZIccMaxBytes) return false;
    ZBytes profile = ZBytes::WithSize(int32_t(total), false);
    if (profile.Size() != total) return false;
    int64_t at = 0;
    for (int k = 1; k <= first.count; ++k) {
        memcpy(profile.WritableData() + at, parts[k].payload, size_t(parts[k].size));
        at += parts[k].size;
    }
    ZIccApplyProfile(profile.Data(), total, pixels, n);
    return true;
}

} // namespace

void ZApplyJpegColorProfile(const uint8_t* data, int64_t length, uint8_t* pixels, int32_t width,
                            int32_t height) {
    int64_t n = ZColorPixelCount(pixels, width, height);
    if (n == 0 || !data || length < 20) return;
    if (ApplyIcc(data, length, pixels, n)) return;
    ZExifInfo exif;
    // ColorSpace 2 is taken as Adobe RGB, whose gamma is 563 / 256 = 2.19921875.
    if (exif.ParseJpeg(data, length) && exif.ColorSpace() == 2)
        ZColorApplyPrimaries(0.3127, 0.329, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 2.19921875, pixels,
                             n);
}
