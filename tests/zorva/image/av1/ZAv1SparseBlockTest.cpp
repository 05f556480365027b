// Whole transform blocks against a reference built from the one-dimensional
// transforms, one row and one column at a time with no shortcut: lone DC
// coefficients over the whole level range and blocks whose levels fill only a
// top-left corner, for every size, type and bit depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ZAv1Constants.h"
#include "ZAv1DecoderState.h"
#include "ZAv1Reconstruction.h"
#include "ZAv1Tables.h"
#include "ZAv1Transform1D.h"
#include "generated/ZAv1ReconTables.h"

namespace {

constexpr int kSparseStride = 96;
constexpr int kAt = 8;

enum class SparseKind { Dct, Adst, Identity };

struct Type {
    int type;
    SparseKind col, row;
    bool flipRows, flipCols;
};

constexpr Type kTypes[] = {
    {DCT_DCT, SparseKind::Dct, SparseKind::Dct, false, false},
    {ADST_DCT, SparseKind::Adst, SparseKind::Dct, false, false},
    {DCT_ADST, SparseKind::Dct, SparseKind::Adst, false, false},
    {ADST_ADST, SparseKind::Adst, SparseKind::Adst, false, false},
    {FLIPADST_DCT, SparseKind::Adst, SparseKind::Dct, true, false},
    {DCT_FLIPADST, SparseKind::Dct, SparseKind::Adst, false, true},
    {FLIPADST_FLIPADST, SparseKind::Adst, SparseKind::Adst, true, true},
    {ADST_FLIPADST, SparseKind::Adst, SparseKind::Adst, false, true},
    {FLIPADST_ADST, SparseKind::Adst, SparseKind::Adst, true, false},
    {IDTX, SparseKind::Identity, SparseKind::Identity, false, false},
    {V_DCT, SparseKind::Dct, SparseKind::Identity, false, false},
    {H_DCT, SparseKind::Identity, SparseKind::Dct, false, false},
    {V_ADST, SparseKind::Adst, SparseKind::Identity, false, false},
    {H_ADST, SparseKind::Identity, SparseKind::Adst, false, false},
    {V_FLIPADST, SparseKind::Adst, SparseKind::Identity, true, false},
    {H_FLIPADST, SparseKind::Identity, SparseKind::Adst, false, true},
};

// ADST goes up to 16 points and the identity up to 32.
bool Fits(SparseKind kind, int n) {
    return kind == SparseKind::Dct || (kind == SparseKind::Adst ? n <= 4 : n <= 5);
}

void Run(SparseKind kind, int32_t* T, int n, int r) {
    if (kind == SparseKind::Dct) ZAv1InverseDct(T, n, r);
    if (kind == SparseKind::Adst) ZAv1InverseAdst(T, n, r);
    if (kind == SparseKind::Identity) ZAv1InverseIdentity(T, n);
}

int32_t Clamp(int64_t v, int bits) {
    int64_t lo = -(int64_t(1) << (bits - 1)), hi = (int64_t(1) << (bits - 1)) - 1;
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

int32_t Round2(int32_t v, int n) {
    return n ? (v + (1 << (n - 1))) >> n : v;
}

// The reconstruction of the dequantised values `dq` (row stride 64, zero
// outside the first `rows` x `cols`) added into `plane` at (kAt, kAt).
void Reference(const int32_t* dq, int rows, int cols, int txSz, const Type& t, int depth,
               std::vector<uint16_t>& plane) {
    int log2W = Tx_Width_Log2[txSz], log2H = Tx_Height_Log2[txSz];
    int w = 1 << log2W, h = 1 << log2H;
    bool rect = std::abs(log2W - log2H) == 1;
    int colClamp = depth + 6 > 16 ? depth + 6 : 16;
    std::vector<int32_t> res(64 * 64, 0);
    for (int i = 0; i < h && i < 32; i++) {
        int32_t T[64] = {};
        for (int j = 0; j < w && j < 32; j++) {
            T[j] = i < rows && j < cols ? dq[i * 64 + j] : 0;
            if (rect) T[j] = int32_t((int64_t(T[j]) * 2896 + 2048) >> 12);
        }
        Run(t.row, T, log2W, depth + 8);
        for (int j = 0; j < w; j++)
            res[i * 64 + j] = Clamp(Round2(T[j], Transform_Row_Shift[txSz]), colClamp);
    }
    for (int j = 0; j < w; j++) {
        int32_t T[64];
        for (int i = 0; i < h; i++)
            T[i] = res[i * 64 + j];
        Run(t.col, T, log2H, colClamp);
        for (int i = 0; i < h; i++)
            res[i * 64 + j] = Round2(T[i], 4);
    }
    int32_t top = (1 << depth) - 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int64_t v = res[(t.flipRows ? h - 1 - y : y) * 64 + (t.flipCols ? w - 1 - x : x)];
            uint16_t& p = plane[size_t(kAt + y) * kSparseStride + kAt + x];
            v += p;
            p = uint16_t(v < 0 ? 0 : v > top ? top : v);
        }
}

// One decoder state per bit depth, its plane refilled for every block.
struct Block {
    ZAv1DecoderState* s;
    std::vector<uint16_t> plane;

    explicit Block(int depth) : plane(size_t(kSparseStride) * kSparseStride) {
        s = static_cast<ZAv1DecoderState*>(calloc(1, sizeof(ZAv1DecoderState)));
        s->seq.BitDepth = uint8_t(depth);
        s->CurrFrame[0] = plane.data();
        s->PlaneStride[0] = kSparseStride;
    }
    ~Block() { free(s); }
};

// Sets the levels (at i * min(w, 32) + j) and their extent as coefficient
// reading leaves them, reconstructs, and compares with the reference.
void Check(Block& b, int txSz, const Type& t, int qIndex, const std::vector<int32_t>& levels,
           std::mt19937& rng) {
    int depth = b.s->seq.BitDepth;
    std::uniform_int_distribution<int> sample(0, (1 << depth) - 1);
    for (uint16_t& v : b.plane)
        v = uint16_t(sample(rng));
    memset(b.s->Quant, 0, sizeof b.s->Quant);
    b.s->QuantRows = b.s->QuantCols = 0;
    b.s->base_q_idx = qIndex;
    int tw = Tx_Width[txSz] < 32 ? Tx_Width[txSz] : 32;
    for (size_t k = 0; k < levels.size(); k++) {
        b.s->Quant[k] = levels[k];
        if (!levels[k]) continue;
        int row = int(k) / tw + 1, col = int(k) % tw + 1;
        b.s->QuantRows = row > b.s->QuantRows ? row : b.s->QuantRows;
        b.s->QuantCols = col > b.s->QuantCols ? col : b.s->QuantCols;
    }
    b.s->PlaneTxType = t.type;
    std::vector<uint16_t> expected = b.plane;
    ZAv1Reconstruct(b.s, 0, kAt, kAt, txSz);
    // Dequantisation leaves its output in place; the reference starts there.
    Reference(b.s->Dequant, b.s->QuantRows, b.s->QuantCols, txSz, t, depth, expected);
    ASSERT_EQ(b.plane, expected) << "txSz " << txSz << " type " << t.type << " depth " << depth
                                 << " q " << qIndex;
}

template <class F>
void ForEachBlockKind(F f) {
    for (int depth : {8, 10, 12}) {
        Block b(depth);
        for (int txSz = 0; txSz < TX_SIZES_ALL; txSz++)
            for (const Type& t : kTypes)
                if (Fits(t.row, Tx_Width_Log2[txSz]) && Fits(t.col, Tx_Height_Log2[txSz]))
                    f(b, txSz, t);
    }
}

TEST(ZAv1SparseBlock, LoneDcEqualsTheFullTransform) {
    std::mt19937 rng(5);
    const int32_t dcs[] = {1,    -1,   2,     -3,    5,      17,      -64,     255,
                           -999, 4095, -8191, 40000, 131071, -262143, 0xFFFFF, -0xFFFFF};
    ForEachBlockKind([&](Block& b, int txSz, const Type& t) {
        for (int32_t dc : dcs)
            for (int q : {0, 60, 255}) {
                Check(b, txSz, t, q, {dc}, rng);
                if (testing::Test::HasFatalFailure()) return;
            }
    });
}

// Levels only in a corner of the block (as an early end of block leaves
// them), small like most of a picture's or up to the dequantiser's clamp.
TEST(ZAv1SparseBlock, CornerLevelsEqualTheFullTransform) {
    std::mt19937 rng(9);
    struct Corner {
        int rows, cols;
    } corners[] = {{1, 2}, {2, 1}, {1, 32}, {32, 1}, {4, 4}, {8, 8}, {16, 16}, {8, 32}, {32, 32}};
    ForEachBlockKind([&](Block& b, int txSz, const Type& t) {
        int tw = Tx_Width[txSz] < 32 ? Tx_Width[txSz] : 32;
        int th = Tx_Height[txSz] < 32 ? Tx_Height[txSz] : 32;
        for (const Corner& c : corners)
            for (int32_t span : {3, 300, 0xFFFFF}) {
                std::vector<int32_t> levels(size_t(tw * th), 0);
                std::uniform_int_distribution<int32_t> level(-span, span);
                for (int i = 0; i < th && i < c.rows; i++)
                    for (int j = 0; j < tw && j < c.cols; j++)
                        levels[size_t(i * tw + j)] = rng() % 3 ? level(rng) : 0;
                std::uniform_int_distribution<int> q(0, 255);
                Check(b, txSz, t, q(rng), levels, rng);
                if (testing::Test::HasFatalFailure()) return;
            }
    });
}

} // namespace
