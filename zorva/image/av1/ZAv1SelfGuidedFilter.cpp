// The self-guided restoration filter: two box-filter passes of different
// radii, blended with the unit's projection weights.
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1PostFilters.h"
#include "ZAv1Tables.h"

namespace {

int64_t Round2Wide(int64_t x, int n) {
    return n == 0 ? x : (x + (int64_t(1) << (n - 1))) >> n;
}

int32_t Sample(const ZAv1LrPiece& piece, int i, int j) {
    return piece.src[(i + 3) * piece.srcStride + j + 3];
}

// A and B of the box filter over the piece extended by one on every side,
// at [(i + 1) * (w + 2) + j + 1].
void BoxSums(const ZAv1LrPiece& piece, int r, int eps, int32_t* A, int32_t* B) {
    int n = (2 * r + 1) * (2 * r + 1);
    int32_t n2e = n * n * eps;
    int64_t scale = ((1 << SGRPROJ_MTABLE_BITS) + n2e / 2) / n2e;
    int32_t oneOverN = ((1 << SGRPROJ_RECIP_BITS) + n / 2) / n;
    int shift = piece.bitDepth - 8;
    int span = piece.w + 2;
    for (int i = -1; i < piece.h + 1; i++) {
        for (int j = -1; j < piece.w + 1; j++) {
            int32_t a = 0, b = 0;
            for (int dy = -r; dy <= r; dy++) {
                for (int dx = -r; dx <= r; dx++) {
                    int32_t c = Sample(piece, i + dy, j + dx);
                    a += c * c;
                    b += c;
                }
            }
            a = ZAv1Round2(a, 2 * shift);
            int32_t d = ZAv1Round2(b, shift);
            int64_t p = int64_t(a) * n - int64_t(d) * d;
            if (p < 0) p = 0;
            int64_t z = Round2Wide(p * scale, SGRPROJ_MTABLE_BITS);
            int32_t a2 = z >= 255 ? 256
                         : z == 0 ? 1
                                  : int32_t(((z << SGRPROJ_SGR_BITS) + z / 2) / (z + 1));
            int64_t b2 = int64_t((1 << SGRPROJ_SGR_BITS) - a2) * b * oneOverN;
            A[(i + 1) * span + j + 1] = a2;
            B[(i + 1) * span + j + 1] = int32_t(Round2Wide(b2, SGRPROJ_RECIP_BITS));
        }
    }
}

} // namespace

void ZAv1BoxFilter(const ZAv1LrPiece& piece, int set, int pass, int32_t* F) {
    int r = Sgr_Params[set][pass * 2];
    if (r == 0) return;
    int32_t A[66 * 66], B[66 * 66];
    BoxSums(piece, r, Sgr_Params[set][pass * 2 + 1], A, B);
    int span = piece.w + 2;
    for (int i = 0; i < piece.h; i++) {
        int shift = pass == 0 && (i & 1) ? 4 : 5;
        for (int j = 0; j < piece.w; j++) {
            int64_t a = 0, b = 0;
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    int weight;
                    if (pass == 0)
                        weight = ((i + dy) & 1) ? (dx == 0 ? 6 : 5) : 0;
                    else
                        weight = dx == 0 || dy == 0 ? 4 : 3;
                    int at = (i + 1 + dy) * span + j + 1 + dx;
                    a += weight * A[at];
                    b += weight * B[at];
                }
            }
            int64_t v = a * Sample(piece, i, j) + b;
            F[i * piece.w + j] =
                int32_t(Round2Wide(v, SGRPROJ_SGR_BITS + shift - SGRPROJ_RST_BITS));
        }
    }
}

void ZAv1SelfGuidedFilter(const ZAv1LrPiece& piece, int set, const int8_t xqd[2]) {
    int32_t flt0[64 * 64], flt1[64 * 64];
    ZAv1BoxFilter(piece, set, 0, flt0);
    ZAv1BoxFilter(piece, set, 1, flt1);
    int32_t w0 = xqd[0], w1 = xqd[1];
    int32_t w2 = (1 << SGRPROJ_PRJ_BITS) - w0 - w1;
    int r0 = Sgr_Params[set][0], r1 = Sgr_Params[set][2];
    int32_t maxValue = (1 << piece.bitDepth) - 1;
    for (int i = 0; i < piece.h; i++) {
        uint16_t* out = piece.out + int64_t(i) * piece.outStride;
        for (int j = 0; j < piece.w; j++) {
            int64_t u = int64_t(Sample(piece, i, j)) << SGRPROJ_RST_BITS;
            int64_t v = w1 * u;
            v += w0 * (r0 ? flt0[i * piece.w + j] : u);
            v += w2 * (r1 ? flt1[i * piece.w + j] : u);
            int64_t sum = Round2Wide(v, SGRPROJ_RST_BITS + SGRPROJ_PRJ_BITS);
            out[j] = uint16_t(sum < 0 ? 0 : sum > maxValue ? maxValue : sum);
        }
    }
}
