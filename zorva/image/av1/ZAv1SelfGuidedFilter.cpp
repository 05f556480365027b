// The self-guided restoration filter: two box-filter passes of different
// radii, blended with the unit's projection weights. Box sums slide: each
// column's window sum moves down a row at a time, each row's window along
// the columns, so a sample costs the same at every radius.
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1PostFilters.h"
#include "ZAv1Tables.h"

namespace {

constexpr int kSpan = 64 + 2;

int64_t Round2Wide(int64_t x, int n) {
    return n == 0 ? x : (x + (int64_t(1) << (n - 1))) >> n;
}

int32_t Sample(const ZAv1LrPiece& piece, int i, int j) {
    return piece.src[(i + 3) * piece.srcStride + j + 3];
}

// The a2 of every z below 255: ((z << SGRPROJ_SGR_BITS) + z / 2) / (z + 1),
// 1 for z = 0.
struct OneByZ {
    int16_t a2[255];
    OneByZ() {
        a2[0] = 1;
        for (int z = 1; z < 255; z++)
            a2[z] = int16_t(((z << SGRPROJ_SGR_BITS) + z / 2) / (z + 1));
    }
};

// The constants of one radius and strength.
struct BoxParams {
    int r, n, shift;
    int64_t scale;
    int32_t oneOverN;
};

BoxParams MakeBoxParams(const ZAv1LrPiece& piece, int r, int eps) {
    BoxParams p;
    p.r = r;
    p.n = (2 * r + 1) * (2 * r + 1);
    int32_t n2e = p.n * p.n * eps;
    p.scale = ((1 << SGRPROJ_MTABLE_BITS) + n2e / 2) / n2e;
    p.oneOverN = ((1 << SGRPROJ_RECIP_BITS) + p.n / 2) / p.n;
    p.shift = piece.bitDepth - 8;
    return p;
}

// A and B of one position from its window's sum of squares a and sum b.
void BoxValue(const BoxParams& p, int32_t a, int32_t b, int32_t* A, int32_t* B) {
    static const OneByZ table;
    a = ZAv1Round2(a, 2 * p.shift);
    int32_t d = ZAv1Round2(b, p.shift);
    int64_t q = int64_t(a) * p.n - int64_t(d) * d;
    if (q < 0) q = 0;
    int64_t z = Round2Wide(q * p.scale, SGRPROJ_MTABLE_BITS);
    int32_t a2 = z >= 255 ? 256 : table.a2[z];
    int64_t b2 = int64_t((1 << SGRPROJ_SGR_BITS) - a2) * b * p.oneOverN;
    *A = a2;
    *B = int32_t(Round2Wide(b2, SGRPROJ_RECIP_BITS));
}

// The column window sums of rows i-r..i+r, columns -3..w+2.
struct ColumnSums {
    int32_t sum[kSpan + 4], squares[kSpan + 4];
    void Add(const ZAv1LrPiece& piece, int row, int sign) {
        for (int j = -3; j < piece.w + 3; j++) {
            int32_t c = Sample(piece, row, j);
            sum[j + 3] += sign * c;
            squares[j + 3] += sign * c * c;
        }
    }
};

// A and B of rows -1..h (every other row from -1 when `oddRows`) over
// columns -1..w, at [(i + 1) * kSpan + j + 1].
void BoxSums(const ZAv1LrPiece& piece, const BoxParams& p, bool oddRows, int32_t* A, int32_t* B) {
    ColumnSums cols = {};
    for (int i = -1 - p.r; i < -1 + p.r; i++)
        cols.Add(piece, i, 1);
    for (int i = -1; i < piece.h + 1; i++) {
        cols.Add(piece, i + p.r, 1);
        if (!oddRows || (i & 1)) {
            int32_t a = 0, b = 0;
            for (int k = -1 - p.r; k < -1 + p.r; k++) {
                a += cols.squares[k + 3];
                b += cols.sum[k + 3];
            }
            for (int j = -1; j < piece.w + 1; j++) {
                a += cols.squares[j + p.r + 3];
                b += cols.sum[j + p.r + 3];
                BoxValue(p, a, b, &A[(i + 1) * kSpan + j + 1], &B[(i + 1) * kSpan + j + 1]);
                a -= cols.squares[j - p.r + 3];
                b -= cols.sum[j - p.r + 3];
            }
        }
        cols.Add(piece, i - p.r, -1);
    }
}

// Pass 0: rows i-1 and i+1 (even i) or row i alone (odd i) weighted 6 in
// the centre column and 5 beside it.
int64_t Weighted0(const int32_t* X, int i, int j) {
    auto row = [&](int k) {
        const int32_t* at = X + (k + 1) * kSpan + j + 1;
        return int64_t(6) * at[0] + 5 * (int64_t(at[-1]) + at[1]);
    };
    return (i & 1) ? row(i) : row(i - 1) + row(i + 1);
}

// Pass 1: the cross weighted 4, the corners 3.
int64_t Weighted1(const int32_t* X, int i, int j) {
    const int32_t* at = X + (i + 1) * kSpan + j + 1;
    int64_t cross = int64_t(at[0]) + at[-1] + at[1] + at[-kSpan] + at[kSpan];
    int64_t corners = int64_t(at[-kSpan - 1]) + at[-kSpan + 1] + at[kSpan - 1] + at[kSpan + 1];
    return 4 * cross + 3 * corners;
}

} // namespace

void ZAv1BoxFilter(const ZAv1LrPiece& piece, int set, int pass, int32_t* F) {
    int r = Sgr_Params[set][pass * 2];
    if (r == 0) return;
    int32_t A[kSpan * kSpan], B[kSpan * kSpan];
    BoxParams p = MakeBoxParams(piece, r, Sgr_Params[set][pass * 2 + 1]);
    BoxSums(piece, p, pass == 0, A, B);
    for (int i = 0; i < piece.h; i++) {
        int shift = pass == 0 && (i & 1) ? 4 : 5;
        for (int j = 0; j < piece.w; j++) {
            int64_t a = pass == 0 ? Weighted0(A, i, j) : Weighted1(A, i, j);
            int64_t b = pass == 0 ? Weighted0(B, i, j) : Weighted1(B, i, j);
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
