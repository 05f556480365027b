// The plain CDEF direction search and filter, and the choice of the forms
// to run.
#include "ZAv1CdefKernels.h"
#include "ZAv1FilterTables.h"
#include "ZAv1Math.h"
#include "ZSysCpu.h"

#include <cstdlib>

// Scores each direction by its squared line sums: samples that agree along a line add up, while
// others cancel. Div_Table is indexed by the number of samples in a line, so short lines weigh
// fairly against full ones.
void ZAv1CdefPickDirection(const int32_t partial[8][15], int* dir, int32_t* var) {
    int32_t cost[8] = {};
    // Directions 2 and 6 are the rows and columns, eight lines of eight samples each.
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
        // Must come before the outer lines are added, as those carry their own weights.
        cost[i] *= Div_Table[8];
        for (int j = 0; j < 3; j++)
            cost[i] += (partial[i][j] * partial[i][j] + partial[i][10 - j] * partial[i][10 - j]) *
                       Div_Table[2 * j + 2];
    }
    // Ties keep the lower direction, and a block with no cost stays at 0. The variance is the
    // winner's lead over the direction at right angles, four steps away.
    int32_t best = 0;
    *dir = 0;
    for (int i = 0; i < 8; i++) {
        if (cost[i] > best) {
            best = cost[i];
            *dir = i;
        }
    }
    *var = (best - cost[(*dir + 4) & 7]) >> 10;
}

void ZAv1CdefDirectionPlain(const uint16_t* p, int32_t stride, int bitDepth, int* dir,
                            int32_t* var) {
    int32_t partial[8][15] = {};
    int shift = bitDepth - 8;
    for (int i = 0; i < 8; i++) {
        for (int j = 0; j < 8; j++) {
            // Works on 8-bit values centred on zero at any depth, so eight samples sum to at most
            // 1024 in size and the squares stay small.
            int x = (p[i * stride + j] >> shift) - 128;
            partial[0][i + j] += x;
            // Halving one coordinate makes a line advance two samples one way for each step the
            // other way; the constants in the other lines keep their indexes from going negative.
            partial[1][i + j / 2] += x;
            partial[2][i] += x;
            partial[3][3 + i - j / 2] += x;
            partial[4][7 + i - j] += x;
            partial[5][3 - i / 2 + j] += x;
            partial[6][j] += x;
            partial[7][i / 2 + j] += x;
        }
    }
    ZAv1CdefPickDirection(partial, dir, var);
}

namespace {

// The tap's difference limited by the strength; adj is the damping less
// the strength's log2 (at least 0).
int Constrain(int diff, int threshold, int adj) {
    // A zero strength switches its taps off.
    if (!threshold) return 0;
    int mag = abs(diff);
    // With threshold 8 and adj 2, a difference of 6 has room 7 and passes whole, 20 is cut to 3
    // and 40 to 0.
    int room = threshold - (mag >> adj);
    int v = room < 0 ? 0 : room < mag ? room : mag;
    return diff < 0 ? -v : v;
}

int Adjust(int damping, int strength) {
    int adj = strength ? damping - ZAv1FloorLog2(uint32_t(strength)) : 0;
    return adj < 0 ? 0 : adj;
}

} // namespace

// Computes the filter one sample at a time and checks the position of each tap, so it accepts any
// margins, negative ones included.
void ZAv1CdefFilterPlain(const ZAv1CdefArea& a) {
    int strengthSet = (a.priStr >> (a.bitDepth - 8)) & 1;
    int priAdj = Adjust(a.damping, a.priStr), secAdj = Adjust(a.damping, a.secStr);
    for (int i = 0; i < a.h; i++) {
        for (int j = 0; j < a.w; j++) {
            int value = a.cur[int64_t(i) * a.stride + j];
            int sum = 0, lo = value, hi = value;
            auto tap = [&](int d, int k, int sign, int weight, int strength, int adj) {
                int ty = i + sign * Cdef_Directions[d][k][0];
                int tx = j + sign * Cdef_Directions[d][k][1];
                // A tap outside the cells is left out of the sum and also of the range used for
                // clipping.
                if (ty < -a.top || tx < -a.left || ty >= a.h + a.bottom || tx >= a.w + a.right)
                    return;
                int p = a.cur[int64_t(ty) * a.stride + tx];
                sum += weight * Constrain(p - value, strength, adj);
                hi = p > hi ? p : hi;
                lo = p < lo ? p : lo;
            };
            for (int k = 0; k < 2; k++) {
                for (int sign = -1; sign <= 1; sign += 2) {
                    tap(a.dir, k, sign, Cdef_Pri_Taps[strengthSet][k], a.priStr, priAdj);
                    int sec = Cdef_Sec_Taps[strengthSet][k];
                    tap((a.dir - 2) & 7, k, sign, sec, a.secStr, secAdj);
                    tap((a.dir + 2) & 7, k, sign, sec, a.secStr, secAdj);
                }
            }
            // Clipping to the range of the samples read also keeps the value within uint16_t.
            a.out[int64_t(i) * a.outStride + j] =
                uint16_t(ZAv1Clip3(lo, hi, value + ((8 + sum - (sum < 0)) >> 4)));
        }
    }
}

// Copies the block with a border of two samples, marking positions outside the frame. Refuses
// negative margins, where part of the block itself would be marked and filtered as if it were
// picture.
bool ZAv1CdefPad(const ZAv1CdefArea& a, ZAv1CdefPadBuffer buffer, ZAv1CdefArea* padded) {
    if (a.top < 0 || a.left < 0 || a.bottom < 0 || a.right < 0) return false;
    for (int i = -2; i < a.h + 2; i++) {
        // Points at column 0 of the block, so that row[-2] is the start of the buffer row.
        uint16_t* row = buffer + (i + 2) * kZAv1CdefPadStride + 2;
        bool rowInside = i >= -a.top && i < a.h + a.bottom;
        for (int j = -2; j < a.w + 2; j++) {
            bool inside = rowInside && j >= -a.left && j < a.w + a.right;
            row[j] = inside ? a.cur[int64_t(i) * a.stride + j] : kZAv1CdefNoSample;
        }
    }
    *padded = a;
    // Only the input side is redirected; out and outStride keep a's values, so results go straight
    // to the frame.
    padded->cur = buffer + 2 * kZAv1CdefPadStride + 2;
    padded->stride = kZAv1CdefPadStride;
    // The border can be read without position checks, but a filter must honour the markers, which
    // padded announces.
    padded->top = padded->bottom = padded->left = padded->right = 2;
    padded->padded = true;
    return true;
}

const ZAv1CdefKernels& ZAv1ChooseCdefKernels() {
#if defined(__x86_64__)
    // A local static is set up once, even with several threads, so the processor is tested on the
    // first call only. SSE2 needs no test because x86-64 includes it.
    static const ZAv1CdefKernels kernels = {
        ZAv1CdefDirectionSse2,
        ZSysCpuHasX86Feature(kZSysX86Avx2) ? ZAv1CdefFilterAvx2 : ZAv1CdefFilterSse2};
#else
    static const ZAv1CdefKernels kernels = {ZAv1CdefDirectionPlain, ZAv1CdefFilterPlain};
#endif
    return kernels;
}
