// The self-guided restoration filter: two box-filter passes of different
// radii, blended with the unit's projection weights. Box sums slide: each
// column's window sum moves down a row at a time, each row's window along
// the columns, so a sample costs the same at every radius.
#include "ZAv1BoxKernels.h"
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1PostFilters.h"
#include "ZAv1Tables.h"
#include "ZSysCpu.h"

namespace {

constexpr int kSpan = kZAv1BoxSpan;

int64_t Round2Wide(int64_t x, int n) {
    return n == 0 ? x : (x + (int64_t(1) << (n - 1))) >> n;
}

int32_t Sample(const ZAv1LrPiece& piece, int i, int j) {
    return piece.src[(i + 3) * piece.srcStride + j + 3];
}

ZAv1BoxParams MakeBoxParams(const ZAv1LrPiece& piece, int r, int eps) {
    ZAv1BoxParams p;
    p.r = r;
    p.n = (2 * r + 1) * (2 * r + 1);
    int32_t n2e = p.n * p.n * eps;
    p.scale = uint32_t(((1 << SGRPROJ_MTABLE_BITS) + n2e / 2) / n2e);
    p.oneOverN = ((1 << SGRPROJ_RECIP_BITS) + p.n / 2) / p.n;
    p.shift = piece.bitDepth - 8;
    return p;
}

// The column window sums of rows i-r..i+r, columns -3..w+2.
struct ColumnSums {
    int32_t sum[kSpan + 4], squares[kSpan + 4];
    void Add(const ZAv1LrPiece& piece, int row) {
        const uint16_t* in = piece.src + (row + 3) * piece.srcStride;
        for (int j = 0; j < piece.w + 6; j++) {
            int32_t c = in[j];
            sum[j] += c;
            squares[j] += c * c;
        }
    }
    // Row `added` enters the windows and row `removed` leaves them.
    void Slide(const ZAv1LrPiece& piece, int added, int removed) {
        const uint16_t* in = piece.src + (added + 3) * piece.srcStride;
        const uint16_t* out = piece.src + (removed + 3) * piece.srcStride;
        for (int j = 0; j < piece.w + 6; j++) {
            int32_t c = in[j], d = out[j];
            sum[j] += c - d;
            squares[j] += c * c - d * d;
        }
    }
};

// A and B of rows -1..h (every other row from -1 when `oddRows`) over
// columns -1..w, at [(i + 1) * kSpan + j + 1].
void BoxSums(const ZAv1BoxKernels& k, const ZAv1LrPiece& piece, const ZAv1BoxParams& p,
             bool oddRows, int32_t* A, int32_t* B) {
    ColumnSums cols = {};
    for (int i = -1 - p.r; i <= -1 + p.r; i++)
        cols.Add(piece, i);
    int32_t squares[kSpan], sums[kSpan];
    for (int i = -1; i < piece.h + 1; i++) {
        if (i > -1) cols.Slide(piece, i + p.r, i - 1 - p.r);
        if (!oddRows || (i & 1)) {
            int32_t a = 0, b = 0;
            for (int c = -1 - p.r; c < -1 + p.r; c++) {
                a += cols.squares[c + 3];
                b += cols.sum[c + 3];
            }
            for (int j = -1; j < piece.w + 1; j++) {
                a += cols.squares[j + p.r + 3];
                b += cols.sum[j + p.r + 3];
                squares[j + 1] = a;
                sums[j + 1] = b;
                a -= cols.squares[j - p.r + 3];
                b -= cols.sum[j - p.r + 3];
            }
            k.values(p, squares, sums, piece.w + 2, A + (i + 1) * kSpan, B + (i + 1) * kSpan);
        }
    }
}

// The a2 of every z below 255: ((z << SGRPROJ_SGR_BITS) + z / 2) / (z + 1),
// 1 for z = 0; 256 from 255 on.
struct OneByZ {
    int32_t a2[256];
    OneByZ() {
        a2[0] = 1;
        for (int z = 1; z < 255; z++)
            a2[z] = ((z << SGRPROJ_SGR_BITS) + z / 2) / (z + 1);
        a2[255] = 256;
    }
};

// Pass 0: rows i-1 and i+1 (even i) or row i alone (odd i) weighted 6 in
// the centre column and 5 beside it; the caller picks the rows.
int32_t Weighted0(const int32_t* at) {
    return 6 * at[0] + 5 * (at[-1] + at[1]);
}

// Pass 1: the cross weighted 4, the corners 3.
int32_t Weighted1(const int32_t* at) {
    int32_t cross = at[0] + at[-1] + at[1] + at[-kSpan] + at[kSpan];
    int32_t corners = at[-kSpan - 1] + at[-kSpan + 1] + at[kSpan - 1] + at[kSpan + 1];
    return 4 * cross + 3 * corners;
}

} // namespace

const int32_t* ZAv1BoxOneByZ() {
    static const OneByZ table;
    return table.a2;
}

void ZAv1BoxValuesPlain(const ZAv1BoxParams& p, const int32_t* squares, const int32_t* sums,
                        int count, int32_t* A, int32_t* B) {
    const int32_t* oneByZ = ZAv1BoxOneByZ();
    for (int j = 0; j < count; j++) {
        int32_t a = ZAv1Round2(squares[j], 2 * p.shift);
        int32_t d = ZAv1Round2(sums[j], p.shift);
        int64_t q = int64_t(a) * p.n - int64_t(d) * d;
        if (q < 0) q = 0;
        int64_t z = Round2Wide(q * p.scale, SGRPROJ_MTABLE_BITS);
        int32_t a2 = oneByZ[z < 255 ? z : 255];
        int64_t b2 = int64_t((1 << SGRPROJ_SGR_BITS) - a2) * sums[j] * p.oneOverN;
        A[j] = a2;
        B[j] = int32_t(Round2Wide(b2, SGRPROJ_RECIP_BITS));
    }
}

void ZAv1BoxRowPlain(int pass, const int32_t* a, const int32_t* b, const uint16_t* src, int w,
                     int bits, int32_t* F) {
    for (int j = 0; j < w; j++) {
        int32_t wa, wb;
        if (pass == 1) {
            wa = Weighted1(a + j);
            wb = Weighted1(b + j);
        } else {
            wa = Weighted0(a + j);
            wb = Weighted0(b + j);
        }
        F[j] = ZAv1Round2(wa * int32_t(src[j]) + wb, bits);
    }
}

const ZAv1BoxKernels& ZAv1ChooseBoxKernels() {
#if defined(__x86_64__)
    static const ZAv1BoxKernels avx2 = {ZAv1BoxValuesAvx2, ZAv1BoxRowAvx2};
    if (ZSysCpuHasX86Feature(kZSysX86Avx2)) return avx2;
#endif
    static const ZAv1BoxKernels plain = {ZAv1BoxValuesPlain, ZAv1BoxRowPlain};
    return plain;
}

void ZAv1BoxFilterWith(const ZAv1BoxKernels& k, const ZAv1LrPiece& piece, int set, int pass,
                       int32_t* F) {
    int r = Sgr_Params[set][pass * 2];
    if (r == 0) return;
    int32_t A[kSpan * kSpan], B[kSpan * kSpan];
    ZAv1BoxParams p = MakeBoxParams(piece, r, Sgr_Params[set][pass * 2 + 1]);
    BoxSums(k, piece, p, pass == 0, A, B);
    for (int i = 0; i < piece.h; i++) {
        int bits = SGRPROJ_SGR_BITS + (pass == 0 && (i & 1) ? 4 : 5) - SGRPROJ_RST_BITS;
        const uint16_t* src = piece.src + (i + 3) * piece.srcStride + 3;
        int32_t* out = F + i * piece.w;
        int at = (i + 1) * kSpan + 1;
        if (pass == 1 || (i & 1)) {
            k.row(pass, A + at, B + at, src, piece.w, bits, out);
            continue;
        }
        // Even rows of pass 0 add the weighted rows above and below.
        int32_t above[64], below[64];
        k.row(pass, A + at - kSpan, B + at - kSpan, src, piece.w, 0, above);
        k.row(pass, A + at + kSpan, B + at + kSpan, src, piece.w, 0, below);
        for (int j = 0; j < piece.w; j++)
            out[j] = ZAv1Round2(above[j] + below[j], bits);
    }
}

void ZAv1BoxFilter(const ZAv1LrPiece& piece, int set, int pass, int32_t* F) {
    ZAv1BoxFilterWith(ZAv1ChooseBoxKernels(), piece, set, pass, F);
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
