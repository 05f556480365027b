// RGB matrix-and-curve ICC profiles: colorant XYZ columns (D50) and one
// tone curve per channel. Every read is bounded by the bytes present.
#include "ZColorManagement.h"
#include "ZColorTransform.h"
#include "ZIccCurve.h"

#include <cstring>

namespace {

const double kXyzD50ToSrgb[9] = {3.133856, -1.6168667, -0.4906146, -0.9787684, 1.9161415,
                                 0.033454, 0.0719453,  -0.2289914, 1.4052427};

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// xyz has no initial values, so a row may be read only once its haveXyz flag is set.
// ZIccApplyProfile refuses the profile unless all three are.
struct Tags {
    double xyz[3][3]; // per channel X, Y, Z
    bool haveXyz[3] = {};
    bool haveCurve[3] = {};
};

// The tag's bytes when offset and size lie inside the profile.
const uint8_t* TagData(const uint8_t* profile, int64_t limit, uint32_t offset, uint32_t size) {
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass.
    if (int64_t(offset) + size > limit) return nullptr;
    return profile + offset;
}

void ReadTag(const uint8_t* profile, int64_t limit, const uint8_t* entry, Tags& tags,
             ZColorTransform& t) {
    static const char* kXyz[3] = {"rXYZ", "gXYZ", "bXYZ"};
    static const char* kTrc[3] = {"rTRC", "gTRC", "bTRC"};
    uint32_t offset = Be32(entry + 4), size = Be32(entry + 8);
    const uint8_t* data = TagData(profile, limit, offset, size);
    for (int c = 0; c < 3; ++c) {
        if (memcmp(entry, kXyz[c], 4) == 0) {
            // 20 bytes are the 8-byte tag header plus three 4-byte numbers. A bad tag is passed
            // over, so a good duplicate can still supply the channel.
            if (!data || size < 20 || memcmp(data, "XYZ ", 4) != 0) continue;
            // Signed 16.16 fixed point: 0x0000F6D6 is 63190 / 65536, about 0.9642, and 0xFFFF0000
            // is -1.
            for (int k = 0; k < 3; ++k)
                tags.xyz[c][k] = int32_t(Be32(data + 8 + 4 * k)) / 65536.0;
            tags.haveXyz[c] = true;
        } else if (memcmp(entry, kTrc[c], 4) == 0 && data) {
            if (ZIccReadCurve(data, size, t.curves[c])) tags.haveCurve[c] = true;
        }
    }
}

} // namespace

bool ZIccApplyProfile(const uint8_t* profile, int64_t size, uint8_t* pixels, int64_t pixelCount) {
    if (!profile || !pixels || pixelCount <= 0 || size < 132) return false;
    if (memcmp(profile + 36, "acsp", 4) != 0) return false;
    uint32_t declared = Be32(profile), count = Be32(profile + 128);
    if (declared < 132 || declared > 0x40000000 || count > 100000) return false;
    int64_t table = 132 + 12 * int64_t(count);
    // Both lengths must cover the whole tag table, because ReadTag reads its 12-byte entry without
    // a bounds check.
    if (declared < table || size < table) return false;
    if (memcmp(profile + 16, "RGB ", 4) != 0) return false;
    // Only what is really there: a short profile may declare more.
    int64_t limit = declared < size ? declared : size;
    Tags tags;
    ZColorTransform t;
    for (uint32_t i = 0; i < count; ++i)
        ReadTag(profile, limit, profile + 132 + 12 * i, tags, t);
    if (!tags.haveXyz[0] || !tags.haveXyz[1] || !tags.haveXyz[2]) return false;
    if (!tags.haveCurve[0]) ZFillSrgbCurve(t.curves[0]);
    // Red is settled first, as it is the model for the others: with only rTRC present, green and
    // blue copy it. Without a red curve, each missing one becomes sRGB.
    for (int c = 1; c < 3; ++c) {
        if (tags.haveCurve[c]) continue;
        if (tags.haveCurve[0])
            memcpy(t.curves[c], t.curves[0], sizeof t.curves[0]);
        else
            ZFillSrgbCurve(t.curves[c]);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Row i is the output channel and column j the input channel, while xyz is indexed by
            // channel first. With the red colorant (0.4361, 0.2225, 0.0139), the top left value is
            // 1.3667 - 0.3598 - 0.0068, about 1.
            double v = 0;
            for (int k = 0; k < 3; ++k)
                v += kXyzD50ToSrgb[i * 3 + k] * tags.xyz[j][k];
            t.matrix[i * 3 + j] = float(v);
        }
    // False also means that nothing needed converting; the pixels are untouched on each false
    // return.
    if (ZColorTransformIsIdentity(t)) return false;
    ZColorTransformApply(t, pixels, pixelCount);
    return true;
}
