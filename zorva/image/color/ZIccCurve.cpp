/*
 * Expands an ICC tone curve tag into 256 floats, one for each 8-bit code, so that later work is a
 * table lookup. ZIccReadCurve chooses by the tag's type: Curv reads gamma values or sampled
 * tables, Para evaluates parametric formulas.
 */
#include "ZIccCurve.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

double Fixed16(const uint8_t* p) {
    // Signed 16.16 fixed point: 0x00018000 is 1.5.
    return int32_t(Be32(p)) / 65536.0;
}

bool Curv(const uint8_t* tag, int64_t size, float* curve) {
    uint32_t n = Be32(tag + 8);
    if (n > 65536 || 12 + 2 * int64_t(n) > size) return false;
    if (n == 0) {
        for (int i = 0; i < 256; ++i)
            curve[i] = float(i / 255.0);
        return true;
    }
    if (n == 1) {
        // A single entry is a gamma in 8.8 fixed point, not a sample: 0x0233 is 563 / 256 = 2.199.
        double gamma = (tag[12] << 8 | tag[13]) / 256.0;
        if (!(gamma > 0.01 && gamma <= 32)) return false;
        for (int i = 0; i < 256; ++i)
            curve[i] = i == 0 ? 0.0f : i == 255 ? 1.0f : float(std::pow(i / 255.0, gamma));
        return true;
    }
    const uint8_t* e = tag + 12;
    for (int i = 0; i < 256; ++i) {
        // Spreads the codes over the samples. With n = 1024, code 128 falls at 513.5, about
        // halfway between samples 513 and 514.
        double x = i / 255.0 * (n - 1);
        uint32_t k = uint32_t(x);
        double v;
        if (k + 1 < n) {
            double a = e[2 * k] << 8 | e[2 * k + 1], b = e[2 * k + 2] << 8 | e[2 * k + 3];
            v = a + (b - a) * (x - k);
        } else {
            // Code 255 lands on the last sample, which has no right neighbour to read.
            v = e[2 * (n - 1)] << 8 | e[2 * (n - 1) + 1];
        }
        curve[i] = float(v / 65535.0);
    }
    return true;
}

double Power(double base, double g) {
    // A negative base with a fractional exponent would give NaN.
    return base > 0 ? std::pow(base, g) : 0.0;
}

bool Para(const uint8_t* tag, int64_t size, float* curve) {
    // Each size is 12 bytes plus 4 for each parameter, so five parameters need 32.
    static const int64_t kSizes[5] = {16, 24, 28, 32, 40};
    static const int kCounts[5] = {1, 3, 4, 5, 7};
    uint32_t t = uint32_t(tag[8] << 8 | tag[9]);
    if (t > 4 || size < kSizes[t]) return false;
    double p[7] = {};
    for (int i = 0; i < kCounts[t]; ++i) {
        p[i] = Fixed16(tag + 12 + 4 * i);
        if (!std::isfinite(p[i])) return false;
    }
    double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    if (!(g > 0.01 && g <= 32)) return false;
    for (int i = 0; i < 256; ++i) {
        double x = i / 255.0, y = 0;
        switch (t) {
        case 0:
            y = Power(x, g);
            break;
        case 1:
            y = a != 0 && x >= -b / a ? Power(a * x + b, g) : 0;
            break;
        case 2:
            y = a != 0 && x >= -b / a ? Power(a * x + b, g) + c : c;
            break;
        case 3:
            y = x >= d ? Power(a * x + b, g) : c * x;
            break;
        default:
            y = x >= d ? Power(a * x + b, g) + e : c * x + f;
            break;
        }
        // Must precede the clamp, which would let NaN through.
        if (!std::isfinite(y)) y = 0;
        curve[i] = float(y < 0 ? 0 : y > 1 ? 1 : y);
    }
    return true;
}

} // namespace

bool ZIccReadCurve(const uint8_t* tag, int64_t size, float* curve) {
    if (!tag || size < 12) return false;
    float scratch[256];
    bool ok = false;
    if (memcmp(tag, "curv", 4) == 0)
        ok = Curv(tag, size, scratch);
    else if (memcmp(tag, "para", 4) == 0)
        ok = Para(tag, size, scratch);
    // The caller's curve is written only on success, so a tag refused partway leaves it unchanged.
    if (ok) memcpy(curve, scratch, sizeof scratch);
    return ok;
}
