/*
 * Computes the distance map by sorting nearby offsets instead of listing them, and turns distance
 * codes into pixel counts with it. The table is built on first use, whichever function comes
 * first, and is only read afterwards.
 */
#include "ZVp8lDistance.h"

namespace {

struct Offset {
    int32_t dx, dy;
};

// Nearer first; then the larger dy; then a non-negative dx first.
bool Before(const Offset& a, const Offset& b) {
    int32_t da = a.dx * a.dx + a.dy * a.dy, db = b.dx * b.dx + b.dy * b.dy;
    if (da != db) return da < db;
    if (a.dy != b.dy) return a.dy > b.dy;
    return a.dx >= 0 && b.dx < 0;
}

struct Table {
    uint8_t entries[120];
    Table() {
        Offset all[120];
        int32_t n = 0;
        // On the current row only pixels to the left are already decoded: 8 offsets here and 7 *
        // 16 = 112 above make 120.
        for (int32_t dx = 1; dx <= 8; dx++)
            all[n++] = {dx, 0};
        for (int32_t dy = 1; dy <= 7; dy++)
            for (int32_t dx = -7; dx <= 8; dx++)
                all[n++] = {dx, dy};
        for (int32_t i = 1; i < n; i++) {
            Offset o = all[i];
            int32_t j = i;
            for (; j > 0 && Before(o, all[j - 1]); j--)
                all[j] = all[j - 1];
            all[j] = o;
        }
        for (int32_t k = 0; k < n; k++)
            entries[k] = uint8_t(all[k].dy << 4 | ((8 - all[k].dx) & 15));
    }
};

const Table& TheTable() {
    // A function-local static: its one-time fill is thread-safe.
    static const Table table;
    return table;
}

} // namespace

void ZVp8lBuildDistanceTable() {
    TheTable();
}

const uint8_t* ZVp8lDistanceTable() {
    return TheTable().entries;
}

int32_t ZVp8lDistanceFromCode(int32_t code, int32_t width) {
    if (code > 120) return code - 120;
    uint8_t e = ZVp8lDistanceTable()[code - 1];
    // At width 100, code 1 is (0, 1), entry 0x18: 100 - 8 + 8 = 100. At width 1, code 4 is (-1, 1)
    // and gives 0, raised to 1.
    int32_t d = (e >> 4) * width - (e & 15) + 8;
    return d < 1 ? 1 : d;
}
