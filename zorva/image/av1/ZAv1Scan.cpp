// get_scan: the coefficient order of a transform block. Sizes with a 64
// side use the scan of their top-left 32-sample region; the one-dimensional
// types scan by rows (vertical types) or columns (horizontal types).
#include "ZAv1Constants.h"
#include "ZAv1Reconstruction.h"
#include "generated/ZAv1ReconTables.h"

namespace {

struct Scans {
    const uint8_t *defaults, *rows, *cols;
};

// By transform size; null where the standard has no such scan.
const Scans kNarrow[TX_SIZES_ALL] = {
    {Default_Scan_4x4, Mrow_Scan_4x4, Mcol_Scan_4x4},
    {Default_Scan_8x8, Mrow_Scan_8x8, Mcol_Scan_8x8},
    {Default_Scan_16x16, Mrow_Scan_16x16, Mcol_Scan_16x16},
    {nullptr, nullptr, nullptr}, // TX_32X32
    {nullptr, nullptr, nullptr}, // TX_64X64
    {Default_Scan_4x8, Mrow_Scan_4x8, Mcol_Scan_4x8},
    {Default_Scan_8x4, Mrow_Scan_8x4, Mcol_Scan_8x4},
    {Default_Scan_8x16, Mrow_Scan_8x16, Mcol_Scan_8x16},
    {Default_Scan_16x8, Mrow_Scan_16x8, Mcol_Scan_16x8},
    {nullptr, nullptr, nullptr}, // TX_16X32
    {nullptr, nullptr, nullptr}, // TX_32X16
    {nullptr, nullptr, nullptr}, // TX_32X64
    {nullptr, nullptr, nullptr}, // TX_64X32
    {Default_Scan_4x16, Mrow_Scan_4x16, Mcol_Scan_4x16},
    {Default_Scan_16x4, Mrow_Scan_16x4, Mcol_Scan_16x4},
    {Default_Scan_8x32, nullptr, nullptr},
    {Default_Scan_32x8, nullptr, nullptr},
    {nullptr, nullptr, nullptr}, // TX_16X64
    {nullptr, nullptr, nullptr}, // TX_64X16
};

const uint16_t* WideScan(int32_t txSz) {
    switch (txSz) {
    case TX_16X32:
    case TX_16X64:
        return Default_Scan_16x32;
    case TX_32X16:
    case TX_64X16:
        return Default_Scan_32x16;
    default:
        return Default_Scan_32x32;
    }
}

} // namespace

ZAv1Scan ZAv1GetScan(int32_t txSz, int32_t txType) {
    ZAv1Scan scan = {nullptr, nullptr};
    const Scans& s = kNarrow[txSz];
    if (!s.defaults) {
        scan.wide = WideScan(txSz);
        return scan;
    }
    scan.narrow = s.defaults;
    bool rows = txType == V_DCT || txType == V_ADST || txType == V_FLIPADST;
    bool cols = txType == H_DCT || txType == H_ADST || txType == H_FLIPADST;
    // Other sizes never carry one-dimensional types; their default scan
    // keeps a hostile stream inside the table.
    if (rows && s.rows) scan.narrow = s.rows;
    if (cols && s.cols) scan.narrow = s.cols;
    return scan;
}
