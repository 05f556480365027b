#include "ZColorTransform.h"

#include "ZBytes.h"

#include <cmath>

namespace {

uint8_t EncodeExact(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(double(v), 1.0 / 2.4) - 0.055;
    int32_t code = int32_t(e * 255.0 + 0.5);
    return uint8_t(code < 0 ? 0 : code > 255 ? 255 : code);
}

// Entry i: the exact encoding of (i / 4096)^2, so the index spends its
// resolution on dark values.
void BuildTable(uint8_t* table) {
    for (int32_t i = 0; i <= 4096; ++i) {
        double x = double(i) / 4096.0;
        table[i] = EncodeExact(float(x * x));
    }
}

uint8_t EncodeTable(const uint8_t* table, float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    if (v <= 0.0031308f) return uint8_t(int32_t(v * 3294.6f + 0.5f));
    // Here the root times 4096 is above 229, where adding one half and
    // truncating rounds as lround does, without its library call.
    int32_t i = int32_t(std::sqrt(double(v)) * 4096.0 + 0.5);
    return table[i < 0 ? 0 : i > 4096 ? 4096 : i];
}

} // namespace

float ZSrgbDecode(int32_t code) {
    double c = code / 255.0;
    return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

void ZFillSrgbCurve(float* curve) {
    for (int32_t i = 0; i < 256; ++i)
        curve[i] = ZSrgbDecode(i);
}

void ZFillPowerCurve(float* curve, double gamma) {
    for (int32_t i = 0; i < 256; ++i)
        curve[i] = i == 0 ? 0.0f : i == 255 ? 1.0f : float(std::pow(i / 255.0, gamma));
}

bool ZColorTransformIsIdentity(const ZColorTransform& t) {
    for (int32_t i = 0; i < 9; ++i) {
        float identity = i % 4 == 0 ? 1.0f : 0.0f;
        if (std::fabs(t.matrix[i] - identity) > 0.02f) return false;
    }
    for (const float* curve : t.curves)
        if (std::fabs(curve[128] - kZSrgbMidGrey) > 0.015f) return false;
    return true;
}

void ZColorTransformApply(const ZColorTransform& t, uint8_t* pixels, int64_t pixelCount) {
    ZBytes tableBytes;
    // Small pictures encode exactly; a failed table falls back to that too.
    if (pixelCount >= 256) tableBytes = ZBytes::WithSize(4097, false);
    const uint8_t* table = nullptr;
    if (tableBytes.Size() == 4097) {
        BuildTable(tableBytes.WritableData());
        table = tableBytes.Data();
    }
    const float* m = t.matrix;
    for (int64_t i = 0; i < pixelCount; ++i, pixels += 4) {
        float r = t.curves[0][pixels[0]], g = t.curves[1][pixels[1]], b = t.curves[2][pixels[2]];
        float out[3] = {m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b,
                        m[6] * r + m[7] * g + m[8] * b};
        for (int32_t c = 0; c < 3; ++c)
            pixels[c] = table ? EncodeTable(table, out[c]) : EncodeExact(out[c]);
    }
}
