// The 2-D inverse transform: a row pass over the first 32 rows of Dequant,
// then a column pass, into Residual. All-zero rows and columns are skipped:
// every transform maps zeros to zeros.
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Math.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1ResidualAdd.h"
#include "ZAv1Tables.h"
#include "ZAv1Transform1D.h"
#include "generated/ZAv1ReconTables.h"

#include <cstring>

namespace {

enum class Kind1D { Dct, Adst, Identity };

Kind1D RowKind(int32_t txType) {
    switch (txType) {
    case DCT_DCT:
    case ADST_DCT:
    case FLIPADST_DCT:
    case H_DCT:
        return Kind1D::Dct;
    case IDTX:
    case V_DCT:
    case V_ADST:
    case V_FLIPADST:
        return Kind1D::Identity;
    default:
        return Kind1D::Adst;
    }
}

Kind1D ColKind(int32_t txType) {
    switch (txType) {
    case DCT_DCT:
    case DCT_ADST:
    case DCT_FLIPADST:
    case V_DCT:
        return Kind1D::Dct;
    case IDTX:
    case H_DCT:
    case H_ADST:
    case H_FLIPADST:
        return Kind1D::Identity;
    default:
        return Kind1D::Adst;
    }
}

// An inverse DCT whose only non-zero input is the first gives that input
// times cos128(32) at every output: the odd half stays zero and each
// Hadamard step passes the value on unchanged.
bool DcOnly(const int32_t* T, int size) {
    for (int i = 1; i < size; i++)
        if (T[i]) return false;
    return true;
}

void Run1D(Kind1D kind, int32_t* T, int n, int r) {
    if (kind == Kind1D::Dct && DcOnly(T, 1 << n)) {
        int32_t v = ZAv1ClampBits((int64_t(T[0]) * 2896 + 2048) >> 12, r);
        for (int i = 0; i < (1 << n); i++)
            T[i] = v;
        return;
    }
    if (kind == Kind1D::Dct) ZAv1InverseDct(T, n, r);
    if (kind == Kind1D::Adst) ZAv1InverseAdst(T, n, r);
    if (kind == Kind1D::Identity) ZAv1InverseIdentity(T, n);
}

bool AllZero(const int32_t* v, int count) {
    for (int i = 0; i < count; i++)
        if (v[i]) return false;
    return true;
}

// The row transform's input: the levels' columns, scaled for 2:1 shapes.
void RowInput(const int32_t* in, int w, int cols, bool rect, int32_t* T) {
    for (int j = 0; j < w; j++)
        T[j] = j < cols ? in[j] : 0;
    if (rect)
        for (int j = 0; j < w; j++)
            T[j] = int32_t((int64_t(T[j]) * 2896 + 2048) >> 12);
}

// 8-bit DCT rows (16-bit values) go eight at a time.
bool GroupedRows(const ZAv1DecoderState* s, Kind1D kind) {
    return kind == Kind1D::Dct && !s->Lossless && s->seq.BitDepth == 8;
}

void RowPass(ZAv1DecoderState* s, int32_t txSz, int log2W, int log2H, int colClamp) {
    int w = 1 << log2W, h = 1 << log2H;
    int usedW = w < 32 ? w : 32, usedH = h < 32 ? h : 32;
    int rowShift = s->Lossless ? 0 : Transform_Row_Shift[txSz];
    bool rect = log2W - log2H == 1 || log2H - log2W == 1;
    Kind1D kind = RowKind(s->PlaneTxType);
    bool grouped = GroupedRows(s, kind);
    // Dequant holds values only within the levels' rows and columns.
    int rows = s->QuantRows < usedH ? s->QuantRows : usedH;
    int cols = s->QuantCols < usedW ? s->QuantCols : usedW;
    int32_t group[8 * 64];
    int groupRows[8], pending = 0;
    auto flush = [&] {
        ZAv1InverseDctRows16(group, log2W, pending);
        for (int k = 0; k < pending; k++)
            ZAv1RoundClampRow(group + k * 64, w, rowShift, colClamp,
                              s->Residual + groupRows[k] * 64);
        pending = 0;
    };
    for (int i = 0; i < h; i++) {
        int32_t* out = s->Residual + i * 64;
        const int32_t* in = s->Dequant + i * 64;
        if (i >= rows || AllZero(in, cols)) {
            memset(out, 0, size_t(w) * sizeof(int32_t));
            continue;
        }
        int32_t single[64];
        int32_t* T = grouped ? group + pending * 64 : single;
        RowInput(in, w, cols, rect, T);
        if (grouped && !DcOnly(T, w)) {
            groupRows[pending++] = i;
            if (pending == 8) flush();
            continue;
        }
        if (s->Lossless)
            ZAv1InverseWht(T, 2);
        else
            Run1D(kind, T, log2W, s->seq.BitDepth + 8);
        ZAv1RoundClampRow(T, w, rowShift, colClamp, out);
    }
    if (pending) flush();
}

// DCT columns all at once (32-bit products suffice up to 18 bits); when only
// the first row holds values every column is DC-only. True when the output
// went straight into the plane.
bool DctColumns(ZAv1DecoderState* s, int log2W, int log2H, int colClamp, const ZAv1PlaneAdd* add) {
    int w = 1 << log2W, h = 1 << log2H;
    int32_t* rows = s->Residual;
    // The row pass left zeros from the levels' last row on.
    int used = s->QuantRows < h ? s->QuantRows : h;
    bool firstRowOnly = true;
    for (int i = 1; i < used && firstRowOnly; i++)
        firstRowOnly = AllZero(rows + i * 64, w);
    if (firstRowOnly) {
        // Every column is DC-only: one rounded row repeated.
        for (int j = 0; j < w; j++)
            rows[j] =
                ZAv1Round2(ZAv1ClampBits((int64_t(rows[j]) * 2896 + 2048) >> 12, colClamp), 4);
        for (int i = 1; i < h; i++)
            memcpy(rows + i * 64, rows, size_t(w) * sizeof(int32_t));
        return false;
    }
    if (add && colClamp == 16 && ZAv1InverseDctColumnsAdd(rows, log2H, w, 4, *add, used))
        return true;
    ZAv1InverseDctColumns(rows, log2H, w, colClamp, 4, used);
    return false;
}

bool ColumnPass(ZAv1DecoderState* s, int log2W, int log2H, int colClamp, const ZAv1PlaneAdd* add) {
    int w = 1 << log2W, h = 1 << log2H;
    int colShift = s->Lossless ? 0 : 4;
    Kind1D kind = ColKind(s->PlaneTxType);
    if (kind == Kind1D::Dct && !s->Lossless && colClamp <= 18)
        return DctColumns(s, log2W, log2H, colClamp, add);
    for (int j = 0; j < w; j++) {
        int32_t T[64];
        bool zero = true;
        for (int i = 0; i < h; i++) {
            T[i] = s->Residual[i * 64 + j];
            zero = zero && T[i] == 0;
        }
        if (zero) continue;
        if (s->Lossless)
            ZAv1InverseWht(T, 0);
        else
            Run1D(kind, T, log2H, colClamp);
        for (int i = 0; i < h; i++)
            s->Residual[i * 64 + j] = ZAv1Round2(T[i], colShift);
    }
    return false;
}

} // namespace

int32_t ZAv1DcOnlyResidual(const ZAv1DecoderState* s, int32_t txSz) {
    int log2W = Tx_Width_Log2[txSz], log2H = Tx_Height_Log2[txSz];
    int colClamp = s->seq.BitDepth + 6 > 16 ? s->seq.BitDepth + 6 : 16;
    int32_t T[1] = {0};
    RowInput(s->Dequant, 1, 1, log2W - log2H == 1 || log2H - log2W == 1, T);
    int32_t v = ZAv1ClampBits((int64_t(T[0]) * 2896 + 2048) >> 12, s->seq.BitDepth + 8);
    ZAv1RoundClampRowPlain(&v, 1, Transform_Row_Shift[txSz], colClamp, &v);
    return ZAv1Round2(ZAv1ClampBits((int64_t(v) * 2896 + 2048) >> 12, colClamp), 4);
}

bool ZAv1InverseTransform2D(ZAv1DecoderState* s, int32_t txSz, const ZAv1PlaneAdd* add) {
    int log2W = Tx_Width_Log2[txSz], log2H = Tx_Height_Log2[txSz];
    int colClamp = s->seq.BitDepth + 6 > 16 ? s->seq.BitDepth + 6 : 16;
    RowPass(s, txSz, log2W, log2H, colClamp);
    return ColumnPass(s, log2W, log2H, colClamp, add);
}
