/*
 * Builds small VP8 key frames bit by bit, so tests can choose header fields exactly and reach rare
 * paths. MakeVp8Frame sends the header and then the modes of each macroblock through one
 * BoolWriter, and the coefficient tokens through one writer per partition. Neighbour state for
 * contexts runs alongside: the above arrays last the whole frame, the left ones a single row. The
 * writers are finished only after the last macroblock, because the frame tag and size table need
 * their lengths.
 */
#include "ZVp8Writer.h"

#include "ZImageTestUtil.h"
#include "ZVp8Tables.h"
#include "ZWebpTestUtil.h"

#include <array>
#include <utility>
#include <vector>

namespace zimage {

// Adds one to the number formed by the bytes already written: trailing 255s roll over to 0 and the
// byte before them goes up, so 12 FF FF becomes 13 00 00.
void BoolWriter::CarryIntoOutput() {
    size_t i = m_out.size();
    while (i > 0 && uint8_t(m_out[i - 1]) == 255)
        m_out[--i] = 0;
    if (i > 0) m_out[i - 1] = char(uint8_t(m_out[i - 1]) + 1);
}

void BoolWriter::Put(bool bit, uint32_t probability) {
    // With range 255 and probability 128 the split is 1 + (254 * 128 >> 8) = 128: a 0 keeps range
    // 128, a 1 leaves 127, which one shift doubles to 254.
    uint32_t split = 1 + (((m_range - 1) * probability) >> 8);
    if (bit) {
        m_bottom += split;
        m_range -= split;
    } else {
        m_range = split;
    }
    while (m_range < 128) {
        m_range <<= 1;
        // Bit 31 set before the shift is overflow that belongs to bytes already output; shifting
        // first would lose it.
        if (m_bottom & (1u << 31)) CarryIntoOutput();
        m_bottom <<= 1;
        if (!--m_bitCount) {
            m_out.push_back(char(m_bottom >> 24));
            m_bottom &= (1 << 24) - 1;
            m_bitCount = 8;
        }
    }
}

void BoolWriter::Literal(uint32_t value, int32_t bits) {
    while (bits-- > 0)
        Put(value >> bits & 1, 128);
}

void BoolWriter::Signed(int32_t value, int32_t bits) {
    Literal(uint32_t(value < 0 ? -value : value), bits);
    Put(value < 0, 128);
}

void BoolWriter::Optional(int32_t value, int32_t bits) {
    Put(value != 0, 128);
    if (value != 0) Signed(value, bits);
}

namespace {

// Depth-first search for the leaf. Positive entries index the next pair, others are negated
// symbols, so symbol 0 is stored as 0. Failed branches are popped, and an absent symbol leaves the
// path empty.
bool TreePath(const int8_t* tree, int32_t i, int32_t symbol,
              std::vector<std::pair<int32_t, int32_t>>* path) {
    for (int32_t bit = 0; bit < 2; bit++) {
        int32_t child = tree[i + bit];
        path->push_back({i, bit});
        if (child > 0 ? TreePath(tree, child, symbol, path) : -child == symbol) return true;
        path->pop_back();
    }
    return false;
}

} // namespace

void BoolWriter::Tree(const int8_t* tree, const uint8_t* probabilities, int32_t symbol,
                      int32_t start) {
    std::vector<std::pair<int32_t, int32_t>> path;
    TreePath(tree, start, symbol, &path);
    // Nodes are pairs at even indexes with one probability each, so the pair at 4 uses probability
    // 2.
    for (auto [node, bit] : path)
        Put(bit, probabilities[node >> 1]);
}

// Call once, after the last Put: the state is not reset, so another call would append four more
// bytes. An unused writer gives four zero bytes.
std::string BoolWriter::Finish() {
    int32_t c = m_bitCount;
    uint32_t v = m_bottom;
    // A pending carry sits just above the unsent bits, and the shifts by c in total below would
    // drop it.
    if (v & (1u << (32 - c))) CarryIntoOutput();
    v <<= c & 7;
    for (c >>= 3; --c >= 0;)
        v <<= 8;
    for (c = 0; c < 4; c++, v <<= 8)
        m_out.push_back(char(v >> 24));
    return m_out;
}

namespace {

constexpr int32_t kEob = 11;
// Sent in the header and used again to code each macroblock's segment, so both must read this same
// array.
constexpr uint8_t kMapProbs[3] = {100, 140, 180};
constexpr uint8_t kImplied[4] = {0, 2, 3, 1}; // DC, V, H, TM to B_DC, B_VE, B_HE, B_TM

// Flags telling whether the neighbouring blocks had a coefficient; the above and left flags add up
// to a context of 0 to 2.
struct Nz {
    uint8_t y[4] = {}, u[2] = {}, v[2] = {}, y2 = 0;
};

// One token of `value` (|value| <= 4) at `first`, then the end of block.
bool WriteBlock(BoolWriter* w, int32_t type, int32_t context, int32_t first, int32_t value) {
    const uint8_t(*probs)[3][11] = kZVp8DefaultCoeffProbs[type];
    if (value == 0) {
        w->Tree(kZVp8CoeffTree, probs[kZVp8CoeffBands[first]][context], kEob);
        return false;
    }
    int32_t magnitude = value < 0 ? -value : value;
    w->Tree(kZVp8CoeffTree, probs[kZVp8CoeffBands[first]][context], magnitude);
    w->Put(value < 0, 128);
    // The next position's context depends on the size just coded: 1 for magnitude 1, 2 for larger.
    // After position 15 the block is full and no end token exists.
    if (first < 15)
        w->Tree(kZVp8CoeffTree, probs[kZVp8CoeffBands[first + 1]][magnitude == 1 ? 1 : 2], kEob);
    return true;
}

void WriteHeader(BoolWriter* w, const Vp8FrameSpec& s) {
    w->Put(s.colourSpace1, 128);
    w->Put(false, 128); // clamping
    w->Put(s.segmentation, 128);
    if (s.segmentation) {
        w->Put(true, 128); // map update
        w->Put(true, 128); // data update
        w->Put(s.absoluteSegments, 128);
        for (int32_t i = 0; i < 4; i++) {
            // A separate flag lets a quantizer of 0 be sent explicitly, whereas Optional below
            // leaves zeros out.
            w->Put(s.segmentQuantSent[i], 128);
            if (s.segmentQuantSent[i]) w->Signed(s.segmentQuant[i], 7);
        }
        for (int32_t f : s.segmentFilter)
            w->Optional(f, 6);
        for (int32_t i = 0; i < 3; i++) {
            w->Put(true, 128);
            w->Literal(kMapProbs[i], 8);
        }
    }
    w->Put(s.simpleFilter, 128);
    w->Literal(uint32_t(s.filterLevel), 6);
    w->Literal(uint32_t(s.sharpness), 3);
    w->Put(s.deltaAdjust, 128);
    if (s.deltaAdjust) {
        w->Put(s.deltaUpdate, 128);
        if (s.deltaUpdate)
            for (int32_t list = 0; list < 2; list++)
                for (int32_t i = 0; i < 4; i++) {
                    w->Put(i == 0, 128);
                    if (i == 0) w->Signed(list == 0 ? s.intraDelta : s.bpredDelta, 6);
                }
    }
    w->Literal(uint32_t(s.partitionsLog2), 2);
    w->Literal(uint32_t(s.baseQ), 7);
    for (int32_t i = 0; i < 5; i++)
        w->Put(false, 128);
    w->Put(false, 128); // refresh entropy probabilities
    const uint8_t* update = &kZVp8CoeffUpdateProbs[0][0][0][0];
    // Each flag is coded with its own table probability. Declining every update keeps the default
    // probabilities that WriteBlock codes with.
    for (size_t i = 0; i < sizeof kZVp8CoeffUpdateProbs; i++)
        w->Put(false, update[i]);
    w->Put(false, 128); // no coefficient skipping
}

// For a seed of 0 or more the result is -4 to 4, the values that tokens code without extra bits.
// Seed 1, macroblock 0: block 0 gives 7 % 9 - 4 = 3, block 3 gives 22 % 9 - 4 = 0, an empty block.
int32_t Value(const Vp8FrameSpec& s, int32_t mb, int32_t block) {
    return (s.tokenSeed * 7 + mb * 13 + block * 5) % 9 - 4;
}

// Modes into the first partition, tokens into the row's partition.
void WriteMacroblock(const Vp8FrameSpec& s, int32_t mb, int32_t mbx, BoolWriter* modes,
                     BoolWriter* tokens, std::array<uint8_t, 4>* aboveModes, uint8_t* leftModes,
                     Nz* above, Nz* left) {
    if (s.segmentation) modes->Tree(kZVp8SegmentTree, kMapProbs, mb % 4);
    // A sum of 3 picks mode 4, where each subblock has its own mode; a sum of 5 gives 5 % 4 = 1.
    int32_t ymode = (mb + s.tokenSeed) % 3 == 0 ? 4 : (mb + s.tokenSeed) % 4;
    modes->Tree(kZVp8KfYmodeTree, kZVp8KfYmodeProbs, ymode);
    uint8_t sub[16];
    for (int32_t i = 0; i < 16; i++) {
        sub[i] = ymode == 4 ? uint8_t((i * 7 + mb + s.tokenSeed) % 10) : kImplied[ymode];
        if (ymode != 4) continue;
        int32_t a = i < 4 ? aboveModes[mbx][i] : sub[i - 4];
        int32_t l = i % 4 == 0 ? leftModes[i / 4] : sub[i - 1];
        modes->Tree(kZVp8BmodeTree, kZVp8KfBmodeProbs[a][l], sub[i]);
    }
    // The bottom row and right column become context for the macroblocks below and to the right,
    // including modes that were only implied.
    for (int32_t i = 0; i < 4; i++) {
        aboveModes[mbx][i] = sub[12 + i];
        leftModes[i] = sub[i * 4 + 3];
    }
    modes->Tree(kZVp8UvModeTree, kZVp8KfUvModeProbs, mb % 4);
    int32_t first = 0, type = 3;
    // Outside mode 4 the DC values move to a block of their own, so luma blocks start at
    // coefficient 1. Mode 4 leaves the y2 flags alone, so the next macroblock with such a block
    // sees the last one coded.
    if (ymode != 4) {
        above->y2 = left->y2 = WriteBlock(tokens, 1, above->y2 + left->y2, 0, Value(s, mb, 99));
        first = 1;
        type = 0;
    }
    for (int32_t b = 0; b < 16; b++) {
        uint8_t& a = above->y[b % 4];
        uint8_t& l = left->y[b / 4];
        a = l = WriteBlock(tokens, type, a + l, first, Value(s, mb, b));
    }
    for (int32_t b = 0; b < 8; b++) {
        uint8_t& a = b < 4 ? above->u[b % 2] : above->v[b % 2];
        uint8_t& l = b < 4 ? left->u[b / 2 % 2] : left->v[b / 2 % 2];
        a = l = WriteBlock(tokens, 2, a + l, 0, Value(s, mb, 16 + b));
    }
}

} // namespace

std::string MakeVp8Frame(const Vp8FrameSpec& s) {
    int32_t mbCols = (s.width + 15) / 16, mbRows = (s.height + 15) / 16;
    int32_t partitions = 1 << s.partitionsLog2;
    BoolWriter modes;
    std::vector<BoolWriter> tokens(static_cast<size_t>(partitions));
    WriteHeader(&modes, s);
    std::vector<Nz> above(static_cast<size_t>(mbCols));
    std::vector<std::array<uint8_t, 4>> aboveModes(static_cast<size_t>(mbCols));
    for (int32_t y = 0; y < mbRows; y++) {
        // Zeroed for each row: outside the frame there are no coefficients and the subblock mode
        // counts as 0, B_DC.
        Nz left;
        uint8_t leftModes[4] = {};
        for (int32_t x = 0; x < mbCols; x++)
            WriteMacroblock(s, y * mbCols + x, x, &modes, &tokens[size_t(y % partitions)],
                            aboveModes.data(), leftModes, &above[size_t(x)], &left);
    }
    std::string first = modes.Finish(), table, rest;
    for (int32_t k = 0; k < partitions; k++) {
        std::string p = tokens[size_t(k)].Finish();
        // The last partition gets no 3-byte size, since it runs to the end of the payload.
        if (k < partitions - 1) {
            PutLe16(table, uint32_t(p.size()));
            table.push_back(char(p.size() >> 16));
        }
        rest += p;
    }
    std::string payload;
    // The first partition's size starts at bit 5: 100 bytes give 0x10 | 3200 = 0xC90, sent as 90
    // 0C 00.
    uint32_t tag = 0x10 | uint32_t(first.size()) << 5; // key frame, shown
    payload.push_back(char(tag));
    payload.push_back(char(tag >> 8));
    payload.push_back(char(tag >> 16));
    payload += "\x9d\x01\x2a";
    PutLe16(payload, uint32_t(s.width) | s.scaleBits << 14);
    PutLe16(payload, uint32_t(s.height) | s.scaleBits << 14);
    payload += first;
    // Needs partitionsLog2 of at least 1; with one partition the table is empty and nothing of it
    // is left to cut.
    if (s.shortSizeTable) return payload + table.substr(0, 1);
    payload += table + rest;
    return payload.substr(0, payload.size() - size_t(s.cutLastPartition));
}

std::string Vp8WebpFile(const std::string& payload) {
    return WebpFile(WebpChunk("VP8 ", payload));
}

} // namespace zimage
