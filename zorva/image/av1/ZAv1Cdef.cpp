// CDEF: deringing of each 8x8 block along its detected direction. Taps
// read the deblocked current planes and skip positions outside the frame's
// cells; results go to the filtered planes.
#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1FilterTables.h"
#include "ZAv1Math.h"
#include "ZAv1PostFilters.h"

#include <cstdlib>
#include <cstring>

namespace {

int Constrain(int diff, int threshold, int damping) {
    if (!threshold) return 0;
    int adj = damping - ZAv1FloorLog2(uint32_t(threshold));
    if (adj < 0) adj = 0;
    int mag = abs(diff);
    int room = threshold - (mag >> adj);
    int v = room < 0 ? 0 : room < mag ? room : mag;
    return diff < 0 ? -v : v;
}

void CopyBlock(ZAv1DecoderState* s, int32_t row, int32_t col) {
    int planes = s->seq.NumPlanes;
    for (int plane = 0; plane < planes; plane++) {
        int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
        int32_t stride = s->PlaneStride[plane];
        int32_t x0 = (col * 4) >> subX, y0 = (row * 4) >> subY;
        int w = 8 >> subX, h = 8 >> subY;
        for (int i = 0; i < h; i++) {
            int64_t at = int64_t(y0 + i) * stride + x0;
            memcpy(s->FilteredFrame[plane] + at, s->CurrFrame[plane] + at, size_t(w) * 2);
        }
    }
}

void CdefBlock(ZAv1DecoderState* s, int32_t r, int32_t c, int idx) {
    CopyBlock(s, r, c);
    if (idx < 0) return;
    const uint8_t* skips = s->Skips;
    if (skips[ZAv1Cell(s, r, c)] && skips[ZAv1Cell(s, r + 1, c)] && skips[ZAv1Cell(s, r, c + 1)] &&
        skips[ZAv1Cell(s, r + 1, c + 1)])
        return;
    int yDir;
    int32_t var;
    ZAv1CdefDirection(s, r, c, &yDir, &var);
    int shift = s->seq.BitDepth - 8;
    int priStr = s->cdef_y_pri_strength[idx] << shift;
    int secStr = s->cdef_y_sec_strength[idx] << shift;
    int dir = priStr == 0 ? 0 : yDir;
    int varStr = (var >> 6) ? ZAv1FloorLog2(uint32_t(var >> 6)) : 0;
    if (varStr > 12) varStr = 12;
    priStr = var ? (priStr * (4 + varStr) + 8) >> 4 : 0;
    int damping = s->cdef_damping + shift;
    ZAv1CdefFilter(s, 0, r, c, priStr, secStr, damping, dir);
    if (s->seq.NumPlanes == 1) return;
    priStr = s->cdef_uv_pri_strength[idx] << shift;
    secStr = s->cdef_uv_sec_strength[idx] << shift;
    dir = priStr == 0 ? 0 : Cdef_Uv_Dir[s->seq.subsampling_x][s->seq.subsampling_y][yDir];
    ZAv1CdefFilter(s, 1, r, c, priStr, secStr, damping - 1, dir);
    ZAv1CdefFilter(s, 2, r, c, priStr, secStr, damping - 1, dir);
}

} // namespace

void ZAv1CdefDirection(const ZAv1DecoderState* s, int32_t row, int32_t col, int* yDir,
                       int32_t* var) {
    int32_t cost[8] = {}, partial[8][15] = {};
    int32_t stride = s->PlaneStride[0];
    const uint16_t* p = s->CurrFrame[0] + int64_t(row * 4) * stride + col * 4;
    int shift = s->seq.BitDepth - 8;
    for (int i = 0; i < 8; i++) {
        for (int j = 0; j < 8; j++) {
            int x = (p[i * stride + j] >> shift) - 128;
            partial[0][i + j] += x;
            partial[1][i + j / 2] += x;
            partial[2][i] += x;
            partial[3][3 + i - j / 2] += x;
            partial[4][7 + i - j] += x;
            partial[5][3 - i / 2 + j] += x;
            partial[6][j] += x;
            partial[7][i / 2 + j] += x;
        }
    }
    for (int i = 0; i < 8; i++) {
        cost[2] += partial[2][i] * partial[2][i];
        cost[6] += partial[6][i] * partial[6][i];
    }
    cost[2] *= Div_Table[8];
    cost[6] *= Div_Table[8];
    for (int i = 0; i < 7; i++) {
        cost[0] += (partial[0][i] * partial[0][i] + partial[0][14 - i] * partial[0][14 - i]) *
                   Div_Table[i + 1];
        cost[4] += (partial[4][i] * partial[4][i] + partial[4][14 - i] * partial[4][14 - i]) *
                   Div_Table[i + 1];
    }
    cost[0] += partial[0][7] * partial[0][7] * Div_Table[8];
    cost[4] += partial[4][7] * partial[4][7] * Div_Table[8];
    for (int i = 1; i < 8; i += 2) {
        for (int j = 0; j < 5; j++)
            cost[i] += partial[i][3 + j] * partial[i][3 + j];
        cost[i] *= Div_Table[8];
        for (int j = 0; j < 3; j++)
            cost[i] += (partial[i][j] * partial[i][j] + partial[i][10 - j] * partial[i][10 - j]) *
                       Div_Table[2 * j + 2];
    }
    int32_t best = 0;
    *yDir = 0;
    for (int i = 0; i < 8; i++) {
        if (cost[i] > best) {
            best = cost[i];
            *yDir = i;
        }
    }
    *var = (best - cost[(*yDir + 4) & 7]) >> 10;
}

void ZAv1CdefFilter(ZAv1DecoderState* s, int plane, int32_t row, int32_t col, int priStr,
                    int secStr, int damping, int dir) {
    int subX = plane ? s->seq.subsampling_x : 0, subY = plane ? s->seq.subsampling_y : 0;
    int32_t stride = s->PlaneStride[plane];
    int32_t x0 = (col * 4) >> subX, y0 = (row * 4) >> subY;
    // Taps count only inside the frame's cells.
    int32_t xEnd = (s->MiCols * 4) >> subX, yEnd = (s->MiRows * 4) >> subY;
    int w = 8 >> subX, h = 8 >> subY;
    int strengthSet = (priStr >> (s->seq.BitDepth - 8)) & 1;
    const uint16_t* cur = s->CurrFrame[plane];
    uint16_t* out = s->FilteredFrame[plane];
    for (int i = 0; i < h; i++) {
        for (int j = 0; j < w; j++) {
            int32_t y = y0 + i, x = x0 + j;
            int value = cur[int64_t(y) * stride + x];
            int sum = 0, lo = value, hi = value;
            auto tap = [&](int d, int k, int sign, int weight, int strength) {
                int32_t ty = y + sign * Cdef_Directions[d][k][0];
                int32_t tx = x + sign * Cdef_Directions[d][k][1];
                if (ty < 0 || tx < 0 || ty >= yEnd || tx >= xEnd) return;
                int p = cur[int64_t(ty) * stride + tx];
                sum += weight * Constrain(p - value, strength, damping);
                hi = p > hi ? p : hi;
                lo = p < lo ? p : lo;
            };
            for (int k = 0; k < 2; k++) {
                for (int sign = -1; sign <= 1; sign += 2) {
                    tap(dir, k, sign, Cdef_Pri_Taps[strengthSet][k], priStr);
                    tap((dir - 2) & 7, k, sign, Cdef_Sec_Taps[strengthSet][k], secStr);
                    tap((dir + 2) & 7, k, sign, Cdef_Sec_Taps[strengthSet][k], secStr);
                }
            }
            out[int64_t(y) * stride + x] =
                uint16_t(ZAv1Clip3(lo, hi, value + ((8 + sum - (sum < 0)) >> 4)));
        }
    }
}

void ZAv1Cdef(ZAv1DecoderState* s) {
    for (int32_t r = 0; r < s->MiRows; r += 2) {
        for (int32_t c = 0; c < s->MiCols; c += 2) {
            uint8_t idx = s->cdef_idx[ZAv1Cell(s, r & ~15, c & ~15)];
            CdefBlock(s, r, c, idx == 255 ? -1 : idx);
        }
    }
}
