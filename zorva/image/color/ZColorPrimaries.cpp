// Chromaticities to linear sRGB: primaries scaled to the source white,
// Bradford-adapted to D65.
#include "ZColorManagement.h"
#include "ZColorTransform.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

using Mat = double[9];

const Mat kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
const Mat kBradfordInverse = {0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                              0.0492912, -0.0085287, 0.0400428, 0.9684867};
const double kD65[3] = {0.95047, 1.0, 1.08883};
const Mat kXyzD65ToSrgb = {3.2404542, -1.5371385, -0.4985314, -0.969266, 1.8760108,
                           0.041556,  0.0556434,  -0.2040259, 1.0572252};

// Matrices are row by row. The product is built in a local array so that out may be one of the
// inputs, which the chained calls below rely on.
void Multiply(const double* a, const double* b, double* out) {
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    memcpy(out, r, sizeof r);
}

// Writes out while still reading v, so the two must be different arrays.
void Apply(const double* m, const double* v, double* out) {
    for (int i = 0; i < 3; ++i)
        out[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
}

double Determinant(const double* m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Divides the adjugate by det; the caller must have ruled out a determinant near zero.
void Inverse(const double* m, double det, double* out) {
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
}

bool Finite(double v) {
    return std::isfinite(v) && std::fabs(v) <= 1e30;
}

} // namespace

bool ZColorApplyPrimaries(double wx, double wy, double rx, double ry, double gx, double gy,
                          double bx, double by, double gamma, uint8_t* pixels, int64_t pixelCount) {
    if (!pixels || pixelCount <= 0) return false;
    for (double v : {wx, wy, rx, ry, gx, gy, bx, by})
        if (!Finite(v)) return false;
    // Each y is a divisor below, so values at or near zero are refused.
    if (wy <= 0.0001 || ry <= 0.0001 || gy <= 0.0001 || by <= 0.0001) return false;
    const double xs[3] = {rx, gx, bx}, ys[3] = {ry, gy, by};
    double p[9];
    // Column c becomes the XYZ of one primary at Y = 1. For red at 0.64, 0.33 that is X = 1.939
    // and Z = 0.03 / 0.33 = 0.091.
    for (int c = 0; c < 3; ++c) {
        p[c] = xs[c] / ys[c];
        p[3 + c] = 1.0;
        p[6 + c] = (1.0 - xs[c] - ys[c]) / ys[c];
    }
    double det = Determinant(p);
    // Primaries lying on one line span no colour triangle and have no inverse.
    if (std::fabs(det) < 0.000001) return false;
    const double white[3] = {wx / wy, 1.0, (1.0 - wx - wy) / wy};
    double wResponse[3], dResponse[3];
    Apply(kBradford, white, wResponse);
    Apply(kBradford, kD65, dResponse);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(wResponse[i]) < 0.000001 || std::fabs(dResponse[i]) < 0.000001) return false;
    double inverse[9], s[3];
    Inverse(p, det, inverse);
    // Solves for the amount of each primary that together make the source white, so that full R, G
    // and B land exactly on it.
    Apply(inverse, white, s);
    double adapt[9] = {dResponse[0] / wResponse[0], 0, 0, 0, dResponse[1] / wResponse[1], 0, 0, 0,
                       dResponse[2] / wResponse[2]};
    double scaled[9];
    // The index i % 3 is the column, so each primary is scaled as a whole.
    for (int i = 0; i < 9; ++i)
        scaled[i] = p[i] * s[i % 3];
    double m[9];
    // The finished product acts from right to left: RGB to XYZ, into Bradford space, white scaled
    // to D65, back to XYZ, then to linear sRGB. Matrix products do not commute, so the order must
    // stay.
    Multiply(kBradfordInverse, adapt, m);
    Multiply(m, kBradford, m);
    Multiply(m, scaled, m);
    Multiply(kXyzD65ToSrgb, m, m);
    ZColorTransform t;
    for (int i = 0; i < 9; ++i)
        t.matrix[i] = float(m[i]);
    if (gamma > 0.01 && gamma <= 32)
        ZFillPowerCurve(t.curves[0], gamma);
    else
        ZFillSrgbCurve(t.curves[0]);
    memcpy(t.curves[1], t.curves[0], sizeof t.curves[0]);
    memcpy(t.curves[2], t.curves[0], sizeof t.curves[0]);
    // Leaves the pixels alone when the conversion would hardly change them, and reports false as
    // for unusable input.
    if (ZColorTransformIsIdentity(t)) return false;
    ZColorTransformApply(t, pixels, pixelCount);
    return true;
}

bool ZColorDisplayP3ToSrgb(uint8_t* pixels, int64_t pixelCount) {
    // The gamma of -1 is out of range on purpose and selects the sRGB curve.
    return ZColorApplyPrimaries(0.3127, 0.329, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, -1.0, pixels,
                                pixelCount);
}
