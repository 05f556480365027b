// k * G: on P-256 from the generated window table (64 full-table reads and
// 64 complete additions, no doublings); the other curves take the general
// ladder from G.
#include "ZConstTime.h"
#include "ZEcBaseTable.h"
#include "ZEcCurve.h"
#include "ZSecureZero.h"

namespace ZEcPoints {

template <int N>
void ScalarMultBase(ZEcPoint<N>& out, const uint32_t* k, const ZEcCurve<N>& c) {
    ZEcPoint<N> g;
    FromAffine<N>(g, c.gx, c.gy, c);
    ScalarMult<N>(out, k, g, c);
}

template <>
void ScalarMultBase<8>(ZEcPoint<8>& out, const uint32_t* k, const ZEcCurve<8>& c) {
    static_assert(sizeof(ZEcAffinePoint<8>) == 16 * sizeof(uint32_t), "rows of 16 words");
    static const uint32_t kZero[8] = {};
    ZEcPoint<8> acc, entry;
    ZEcAffinePoint<8> row;
    SetIdentity<8>(acc, c);
    for (int w = 0; w < kZEcWindowCount; ++w) {
        uint32_t digit = (k[w / 8] >> (4 * (w % 8))) & 15;
        ZConstTime::Lookup32(&kZP256WindowTable[w][0].x[0], 16, digit, &row.x[0]);
        // Row 0 holds (0, 1); with Z = 0 it is the identity.
        for (int j = 0; j < 8; ++j) {
            entry.x[j] = row.x[j];
            entry.y[j] = row.y[j];
        }
        ZConstTime::Select32(digit, entry.z, c.p.one, kZero, 8);
        Add<8>(acc, acc, entry, c);
    }
    out = acc;
    ZSecureZero(&acc, sizeof acc);
    ZSecureZero(&entry, sizeof entry);
    ZSecureZero(&row, sizeof row);
}

template void ScalarMultBase<12>(ZEcPoint<12>&, const uint32_t*, const ZEcCurve<12>&);
template void ScalarMultBase<18>(ZEcPoint<18>&, const uint32_t*, const ZEcCurve<18>&);

} // namespace ZEcPoints
