// read_lr_unit: the restoration type and coefficients of one unit.
#include "ZAv1Block.h"
#include "ZAv1Constants.h"
#include "ZAv1Math.h"
#include "ZAv1SymbolDecoder.h"
#include "ZAv1Tables.h"

namespace {

// Reads the loop restoration choice of one unit and stores it in the per-plane arrays.
// ZAv1ReadLrUnit checks the unit's position, has ReadType decode the type, and calls ReadWiener or
// ReadSgrproj for the coefficients that type needs. Coefficients are coded relative to the last
// ones read for the plane, so units must be read in bitstream order.
int ReadType(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane) {
    ZAv1CdfContext* c = s->TileCdfs;
    switch (s->FrameRestorationType[plane]) {
    case RESTORE_WIENER:
        return ZAv1ReadSymbol(d, c->UseWienerCdf, 2) ? RESTORE_WIENER : RESTORE_NONE;
    case RESTORE_SGRPROJ:
        return ZAv1ReadSymbol(d, c->UseSgrprojCdf, 2) ? RESTORE_SGRPROJ : RESTORE_NONE;
    default:
        // The decoded symbol is used directly as the type, so the numbering of the RESTORE
        // constants matters.
        return ZAv1ReadSymbol(d, c->RestorationTypeCdf, RESTORE_SWITCHABLE);
    }
}

void ReadWiener(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane, int8_t* out) {
    for (int pass = 0; pass < 2; pass++) {
        int first = plane ? 1 : 0;
        // Chroma filters have no outermost tap in the stream, so it is stored as zero and its
        // reference is left alone.
        if (plane) out[pass * 3] = 0;
        for (int j = first; j < 3; j++) {
            // The upper bound is exclusive, hence the added one.
            int32_t v = ZAv1ReadSubexpBool(d, Wiener_Taps_Min[j], Wiener_Taps_Max[j] + 1,
                                           Wiener_Taps_K[j], s->RefLrWiener[plane][pass][j]);
            out[pass * 3 + j] = int8_t(v);
            s->RefLrWiener[plane][pass][j] = v;
        }
    }
}

void ReadSgrproj(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane, uint8_t* set, int8_t* out) {
    *set = uint8_t(ZAv1ReadLiteral(d, SGRPROJ_PARAMS_BITS));
    for (int i = 0; i < 2; i++) {
        int32_t radius = Sgr_Params[*set][i * 2];
        int32_t low = Sgrproj_Xqd_Min[i], high = Sgrproj_Xqd_Max[i];
        int32_t v = 0;
        // A zero radius means no weight is coded. The first weight is then 0, and the second is
        // derived from the first, which this loop has just stored as reference: with 7 bits and a
        // first weight of 40 it is 128 - 40 = 88, clipped to its range.
        if (radius)
            v = ZAv1ReadSubexpBool(d, low, high + 1, SGRPROJ_PRJ_SUBEXP_K, s->RefSgrXqd[plane][i]);
        else if (i == 1)
            v = ZAv1Clip3(low, high, (1 << SGRPROJ_PRJ_BITS) - s->RefSgrXqd[plane][0]);
        out[i] = int8_t(v);
        s->RefSgrXqd[plane][i] = v;
    }
}

} // namespace

void ZAv1ReadLrUnit(ZAv1DecoderState* s, ZAv1SymbolDecoder* d, int plane, int32_t unitRow,
                    int32_t unitCol) {
    // A unit outside the grid, or a plane without type storage, consumes no bits.
    if (unitRow < 0 || unitCol < 0 || unitRow >= s->LrUnitRows[plane] ||
        unitCol >= s->LrUnitCols[plane] || !s->LrType[plane])
        return;
    int64_t unit = int64_t(unitRow) * s->LrUnitCols[plane] + unitCol;
    int type = ReadType(s, d, plane);
    s->LrType[plane][unit] = uint8_t(type);
    // A unit owns six Wiener coefficients, three for each pass, and two self-guided weights.
    if (type == RESTORE_WIENER) ReadWiener(s, d, plane, s->LrWiener[plane] + unit * 6);
    if (type == RESTORE_SGRPROJ)
        ReadSgrproj(s, d, plane, s->LrSgrSet[plane] + unit, s->LrSgrXqd[plane] + unit * 2);
}
