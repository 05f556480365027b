/*
 * Turns uncompressed raw samples into RGBA. ZDecodeRawStrips reads the directory, lets Acceptable
 * refuse layouts the later steps do not handle, and has Samples find or join the strips. Linear
 * data with three or more samples a pixel goes through LinearRgb; otherwise ScalePlane makes one
 * 8-bit plane and Demosaic derives the colours from it. The outputs are written after the last
 * step that can fail, so a refusal leaves them untouched.
 */
#include "ZRawStrips.h"

#include "ZRawIfd.h"
#include "ZTiffIfd.h"

#include <cstring>

namespace {

// 512 MiB, which also keeps the sample size within the int32_t that ZBytes takes.
constexpr int64_t kMaxSampleBytes = int64_t(512) << 20;
constexpr int64_t kMaxStrips = 65536;

bool Acceptable(const ZRawIfd& r) {
    if (r.compression != 1) return false;
    bool cfa = r.photometric == 32803, linear = r.photometric == 34892;
    if (!cfa && !linear) return false;
    if (r.width < 2 || r.height < 2) return false;
    // Two 32-bit sides multiply exactly in 64 unsigned bits; every size
    // derived later (samples, bytes, RGBA) stays far below 2^63.
    uint64_t pixels = uint64_t(r.width) * r.height;
    // Both tests set the same limit, 2^28 pixels; the second states it as RGBA bytes, at most
    // 2^30, so the later int32_t casts hold.
    if (pixels > (uint64_t(1) << 28) || pixels * 4 > (uint64_t(1) << 30)) return false;
    if (r.bits != 8 && r.bits != 16) return false;
    // Two samples are refused even for linear data, since LinearRgb reads three from each pixel.
    return r.samples == 1 || (linear && r.samples >= 3 && r.samples <= 8);
}

// Entry i of a strip table: a SHORT table of exactly 2 values sits in the
// value field, every other one at the offset in it.
bool TableValue(const ZRawField& f, uint32_t i, const uint8_t* data, int64_t length, bool be,
                uint32_t* out) {
    uint32_t size = f.type == 3 ? 2 : 4;
    const uint8_t* base = f.field;
    if (!(f.type == 3 && f.count == 2)) {
        // Bounds the whole table, not just entry i. Samples has made sure that both tables have
        // the same count, so an i below offsets.count is in range for either.
        if (int64_t(f.value) + int64_t(f.count) * size > length) return false;
        base = data + f.value;
    }
    *out = size == 2 ? ZTiffRead16(base + 2 * i, be) : ZTiffRead32(base + 4 * i, be);
    return true;
}

// Copies the strips in order into out (when not null) up to size bytes;
// the bytes they provide, or -1 for a bad strip.
int64_t CopyStrips(const ZRawIfd& r, const uint8_t* data, int64_t length, int64_t size,
                   uint8_t* out) {
    int64_t filled = 0;
    for (uint32_t i = 0; i < r.offsets.count && filled < size; ++i) {
        uint32_t offset = 0, bytes = 0;
        if (!TableValue(r.offsets, i, data, length, r.bigEndian, &offset) ||
            !TableValue(r.counts, i, data, length, r.bigEndian, &bytes))
            return -1;
        if (bytes == 0 || int64_t(offset) + bytes > length) return -1;
        // The last strip used may hold more than is needed: for size 1000, two strips of 600 give
        // 600 and then 400.
        int64_t take = bytes < size - filled ? bytes : size - filled;
        if (out) memcpy(out + filled, data + offset, size_t(take));
        filled += take;
    }
    return filled;
}

// The sample bytes: in place for one strip, else the strips joined.
bool Samples(const ZRawIfd& r, const uint8_t* data, int64_t length, int64_t size, ZBytes* joined,
             const uint8_t** out) {
    if (!r.offsets.field || r.offsets.count < 1) return false;
    if (r.offsets.count == 1) {
        // With a count of 1 the value is the strip's offset itself. The size computed from the
        // header must fit behind it; the counts tag is not consulted.
        if (r.offsets.value == 0 || int64_t(r.offsets.value) + size > length) return false;
        *out = data + r.offsets.value;
        return true;
    }
    if (r.offsets.count > kMaxStrips || !r.counts.field || r.counts.count != r.offsets.count)
        return false;
    // Checked in full before the buffer exists: strips that cannot fill it
    // allocate nothing.
    if (CopyStrips(r, data, length, size, nullptr) < size) return false;
    *joined = ZBytes::Zeroed(int32_t(size));
    // The same walk again, this time copying. The result points into joined, so the caller has to
    // keep that buffer alive as long as it reads the samples.
    if (joined->Size() != size || CopyStrips(r, data, length, size, joined->WritableData()) < size)
        return false;
    *out = joined->Data();
    return true;
}

uint32_t Sample16(const uint8_t* p, int64_t index, bool be) {
    return ZTiffRead16(p + 2 * index, be);
}

// The 16-bit value that maps to 255: the tag's when it lies in 255 to 65535, else an estimate from
// the brightest sample seen.
uint32_t WhiteLevel(const ZRawIfd& r, const uint8_t* samples, int64_t count) {
    if (r.whiteLevel >= 255 && r.whiteLevel <= 65535) return r.whiteLevel;
    // Limits the scan to fewer than 32768 samples: 1000000 samples give step 61 and 16394 reads.
    int64_t step = count < 16384 ? 1 : count / 16384;
    uint32_t top = 0;
    for (int64_t i = 0; i < count; i += step) {
        uint32_t v = Sample16(samples, i, r.bigEndian);
        if (v > top) top = v;
    }
    // A peak is raised to the top of a 12 or 14-bit range: 3900 gives 4095 and 15000 gives 16383.
    // From 16384 to 32767 the peak itself is used; darker than 255 or brighter than 32767 means
    // the full 16-bit range.
    if (top < 255) return 65535;
    if (top < 4096) return 4095;
    if (top < 16384) return 16383;
    return top <= 32767 ? top : 65535;
}

// First sample of every pixel as 8 bits.
void ScalePlane(const ZRawIfd& r, const uint8_t* samples, uint32_t level, uint8_t* plane) {
    int64_t pixels = int64_t(r.width) * r.height;
    for (int64_t i = 0; i < pixels; ++i) {
        int64_t at = i * r.samples;
        if (r.bits == 8) {
            plane[i] = samples[at];
            continue;
        }
        uint32_t v = Sample16(samples, at, r.bigEndian);
        // Rounds to nearest: 2048 at level 4095 gives (522240 + 2047) / 4095 = 128. WhiteLevel
        // returns at least 255, so the divisor is never zero; samples above the level are clamped
        // on the next line.
        uint32_t s = level == 65535 ? v >> 8 : (v * 255 + level / 2) / level;
        plane[i] = uint8_t(s > 255 ? 255 : s);
    }
}

// 3 x 3 neighbourhood, clamped; weights 1 corner, 2 edge, 4 centre.
void Demosaic(const ZRawIfd& r, const uint8_t* plane, uint8_t* rgba) {
    int64_t w = r.width, h = r.height;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x, rgba += 4) {
            uint32_t sum[3] = {}, weight[3] = {};
            for (int dy = -1; dy <= 1; ++dy) {
                int64_t yy = y + dy < 0 ? 0 : y + dy >= h ? h - 1 : y + dy;
                for (int dx = -1; dx <= 1; ++dx) {
                    int64_t xx = x + dx < 0 ? 0 : x + dx >= w ? w - 1 : x + dx;
                    // The filter colour is taken at the clamped position, so a repeated border
                    // pixel still counts for its own colour. Position x 3, y 2 reads pattern[1].
                    uint8_t colour = r.pattern[(yy % 2) * 2 + xx % 2];
                    // Only 0, 1 and 2 have an output channel; a larger value would index past sum
                    // and weight.
                    if (colour > 2) continue;
                    uint32_t k = (dx == 0 ? 2u : 1u) * (dy == 0 ? 2u : 1u);
                    sum[colour] += k * plane[yy * w + xx];
                    weight[colour] += k;
                }
            }
            // At an inner red site of the default pattern, red is the centre alone (weight 4),
            // green the mean of four edges (weight 8) and blue that of four corners (weight 4). A
            // colour missing from the pattern has weight 0 and gives 0.
            for (int c = 0; c < 3; ++c)
                rgba[c] = uint8_t(weight[c] ? sum[c] / weight[c] : 0);
            rgba[3] = 255;
        }
    }
}

void LinearRgb(const ZRawIfd& r, const uint8_t* samples, uint8_t* rgba) {
    int64_t pixels = int64_t(r.width) * r.height;
    for (int64_t i = 0; i < pixels; ++i, rgba += 4) {
        int64_t at = i * r.samples;
        // Samples after the third are stepped over. The white level plays no part here: a 16-bit
        // 0x1234 becomes 0x12.
        for (int c = 0; c < 3; ++c)
            rgba[c] = r.bits == 8 ? samples[at + c]
                                  : uint8_t(Sample16(samples, at + c, r.bigEndian) >> 8);
        rgba[3] = 255;
    }
}

} // namespace

bool ZDecodeRawStrips(const uint8_t* data, int64_t length, int32_t* width, int32_t* height,
                      ZBytes* pixels) {
    // The 16-byte minimum covers the first 8 bytes, which ZRawReadIfd reads before it tests any
    // length.
    if (!data || !width || !height || !pixels || length < 16) return false;
    ZRawIfd r;
    if (!ZRawReadIfd(data, length, &r) || !Acceptable(r)) return false;
    int64_t count = int64_t(r.width) * r.height * r.samples;
    int64_t size = count * (r.bits == 16 ? 2 : 1);
    if (size < 1 || size > kMaxSampleBytes) return false;
    ZBytes joined;
    const uint8_t* samples = nullptr;
    if (!Samples(r, data, length, size, &joined, &samples)) return false;
    int64_t pixelCount = int64_t(r.width) * r.height;
    ZBytes rgba = ZBytes::WithSize(int32_t(pixelCount * 4), false);
    if (rgba.Size() != pixelCount * 4) return false;
    if (r.photometric == 34892 && r.samples >= 3) {
        LinearRgb(r, samples, rgba.WritableData());
    } else {
        ZBytes plane = ZBytes::WithSize(int32_t(pixelCount), false);
        if (plane.Size() != pixelCount) return false;
        // ScalePlane ignores the level for 8-bit samples, so 0 never reaches its division.
        uint32_t level = r.bits == 16 ? WhiteLevel(r, samples, count) : 0;
        ScalePlane(r, samples, level, plane.WritableData());
        Demosaic(r, plane.Data(), rgba.WritableData());
    }
    *width = int32_t(r.width);
    *height = int32_t(r.height);
    *pixels = static_cast<ZBytes&&>(rgba);
    return true;
}
