/*
 * Turns lists of code lengths into tables for decoding canonical Huffman codes. ZInflateBuildTable
 * numbers the codes and sorts the symbols, then fills either the small `fast` table of a plain
 * code or the 32-bit entries that the block loop reads. Those entries are looked up by the next
 * input bits, first bit lowest, so codes are stored reversed. Codes too long for the main index go
 * to sub-tables, and pairing literals comes last because it rewrites finished single entries. The
 * two fixed tables are built once and shared.
 */
#include "ZInflateTable.h"

#include "ZInflateCore.h"

#include <cstring>

namespace {

// Codes arrive highest bit first, while the bit buffer holds the first bit lowest. All 16 bits are
// reversed by swapping ever larger groups, then shifted down: 110 of length 3 becomes 011.
uint32_t Reverse(uint32_t code, int32_t length) {
    code = (code & 0x5555) << 1 | (code >> 1 & 0x5555);
    code = (code & 0x3333) << 2 | (code >> 2 & 0x3333);
    code = (code & 0x0f0f) << 4 | (code >> 4 & 0x0f0f);
    code = (code & 0x00ff) << 8 | (code >> 8 & 0x00ff);
    return code >> (16 - length);
}

// The entry of one symbol of a code of `kind`, taking `length` bits.
uint32_t SymbolEntry(ZInflateCodeKind kind, int32_t symbol, int32_t length) {
    uint32_t len = uint32_t(length);
    // The low byte is the number of code bits, bits 8 to 11 the number of extra bits, and the base
    // starts at bit 16. Length symbol 266 with a 7-bit code gives 13 << 16 | 1 << 8 | 7.
    if (kind == ZInflateCodeKind::Distance) {
        if (symbol > 29) return kZInflateEntryBad;
        return uint32_t(kZInflateDistanceBase[symbol]) << 16 |
               uint32_t(kZInflateDistanceExtra[symbol]) << 8 | len;
    }
    if (symbol < 256) return kZInflateEntryLiteral | uint32_t(symbol) << 8 | len;
    if (symbol == 256) return kZInflateEntryEnd | len;
    // The fixed code gives codes to symbols 286 and 287, which stand for no length. They become
    // Bad, so a stream that uses one fails.
    if (symbol > 285) return kZInflateEntryBad;
    return uint32_t(kZInflateLengthBase[symbol - 257]) << 16 |
           uint32_t(kZInflateLengthExtra[symbol - 257]) << 8 | len;
}

void FillFast(ZInflateTable* t) {
    memset(t->fast, 0, sizeof(t->fast));
    for (int32_t len = 1; len <= kZInflateFastBits && len <= t->maxLength; len++) {
        for (int32_t i = 0; i < t->count[len]; i++) {
            uint32_t entry = uint32_t(t->symbols[t->index[len] + i]) | uint32_t(len) << 10;
            uint32_t reversed = Reverse(uint32_t(t->first[len] + i), len);
            // The bits above the code belong to whatever follows, so every index with these low
            // bits gets the entry: a 3-bit code fills every eighth one. An index left at 0 has no
            // code this short.
            for (uint32_t at = reversed; at < (1u << kZInflateFastBits); at += 1u << len)
                t->fast[at] = uint16_t(entry);
        }
    }
}

void FillEntry(ZInflateTable* t, int32_t at, int32_t stride, int32_t end, uint32_t entry) {
    for (; at < end; at += stride)
        t->entries[at] = entry;
}

// Codes longer than the main index share a sub-table per 10-bit prefix. In
// canonical order the codes of one prefix are consecutive and the last is
// the longest, which sizes the sub-table.
bool FillSubTables(ZInflateTable* t, ZInflateCodeKind kind) {
    constexpr int32_t kBits = kZInflateFastBits, kMain = 1 << kBits;
    struct LongCode {
        int32_t symbol, length;
        uint32_t code;
    } codes[kZInflateMaxSymbols];
    int32_t n = 0;
    for (int32_t len = kBits + 1; len <= t->maxLength; len++)
        for (int32_t i = 0; i < t->count[len]; i++)
            codes[n++] = {t->symbols[t->index[len] + i], len, uint32_t(t->first[len] + i)};
    int32_t pool = kMain;
    for (int32_t k = 0; k < n;) {
        uint32_t prefix = codes[k].code >> (codes[k].length - kBits);
        int32_t end = k + 1;
        while (end < n && codes[end].code >> (codes[end].length - kBits) == prefix)
            end++;
        // Codes of 11, 12 and 12 bits under one prefix need 2 more bits, so 4 entries: the 11-bit
        // code fills entries 0 and 2, the others 1 and 3.
        int32_t subBits = codes[end - 1].length - kBits, size = 1 << subBits;
        uint32_t main = Reverse(prefix, kBits);
        if (pool + size > kMain + kZInflateSubPool) return false; // see kZInflateSubPool
        t->entries[main] = kZInflateEntrySub | uint32_t(subBits) << 8 | uint32_t(pool) << 16;
        // An incomplete code leaves gaps in its sub-table, and they must read as Bad.
        FillEntry(t, pool, 1, pool + size, kZInflateEntryBad);
        for (; k < end; k++) {
            int32_t len = codes[k].length;
            // After reversal the first ten bits are lowest. They already chose the main entry, so
            // they are shifted out.
            uint32_t r = Reverse(codes[k].code, len) >> kBits;
            FillEntry(t, pool + int32_t(r), 1 << (len - kBits), pool + size,
                      SymbolEntry(kind, codes[k].symbol, len));
        }
        pool += size;
    }
    return true;
}

// Where a literal's code leaves room in the index for the whole code of a
// second literal, one lookup gives both. Downward, so that each entry read
// at i >> length is still a single one. Only entries whose own code is short
// enough to leave room for the shortest literal are looked at.
void PairLiterals(ZInflateTable* t, uint32_t shortestLiteral) {
    if (shortestLiteral == 0 || 2 * shortestLiteral > uint32_t(kZInflateFastBits)) return;
    uint32_t longestFirst = uint32_t(kZInflateFastBits) - shortestLiteral;
    for (int32_t i = (1 << kZInflateFastBits) - 1; i >= 0; i--) {
        uint32_t first = t->entries[i], len = first & 0xff;
        if (!(first & kZInflateEntryLiteral) || len > longestFirst) continue;
        // The shift brings zeros in at the top, so only the low 10 - len bits are real. The second
        // entry counts only if its code fits in those: after a 6-bit literal, it may have 4 bits
        // at most.
        uint32_t second = t->entries[uint32_t(i) >> len];
        if (!(second & kZInflateEntryLiteral) || (second & 0xff) > kZInflateFastBits - len)
            continue;
        // The low byte is now the total for both codes, so one take removes the two; the second
        // literal sits at bit 16.
        t->entries[i] = kZInflateEntryLiteral | kZInflateEntryPair | len << 24 |
                        (second & 0xff00) << 8 | (first & 0xff00) | (len + (second & 0xff));
    }
}

// Whether the code's lengths fill the whole code space: then every main
// index is some code's (or a sub-table's) and needs no Bad fill first.
bool IsComplete(const ZInflateTable* t) {
    // Counted in units of 2^-15: a 1-bit code takes 16384, so two of them fill the space.
    int32_t space = 0;
    for (int32_t len = 1; len < 16; len++)
        space += int32_t(t->count[len]) << (15 - len);
    return space == 1 << 15;
}

bool FillEntries(ZInflateTable* t, ZInflateCodeKind kind) {
    if (!IsComplete(t)) FillEntry(t, 0, 1, 1 << kZInflateFastBits, kZInflateEntryBad);
    uint32_t shortestLiteral = 0;
    int32_t runSpace = 0; // code space of the literals of length runLength, in 2^-15
    t->runLength = 0;
    for (int32_t len = 1; len <= kZInflateFastBits && len <= t->maxLength; len++) {
        int32_t literals = 0;
        for (int32_t i = 0; i < t->count[len]; i++) {
            int32_t symbol = t->symbols[t->index[len] + i];
            if (symbol < 256 && shortestLiteral == 0) shortestLiteral = uint32_t(len);
            literals += symbol < 256;
            uint32_t entry = SymbolEntry(kind, symbol, len);
            uint32_t reversed = Reverse(uint32_t(t->first[len] + i), len);
            FillEntry(t, int32_t(reversed), 1 << len, 1 << kZInflateFastBits, entry);
        }
        // Finds the length whose literals cover the most code space; a tie keeps the shorter.
        if ((literals << (15 - len)) > runSpace) {
            runSpace = literals << (15 - len);
            t->runLength = len;
        }
    }
    // A run is worth guessing only if these literals cover half the space: 80 of 7 bits give 20480
    // and pass, 60 give 15360 and don't. Distance symbols are below 256 too and were counted
    // above, so the kind check has to clear their result.
    if (kind != ZInflateCodeKind::LiteralLength || runSpace < (1 << 14)) t->runLength = 0;
    if (t->maxLength > kZInflateFastBits && !FillSubTables(t, kind)) return false;
    if (kind == ZInflateCodeKind::LiteralLength) PairLiterals(t, shortestLiteral);
    return true;
}

ZInflateTable BuildFixed(bool literals) {
    uint8_t lengths[288];
    // All 288 symbols are needed although two are never valid: the 8-bit codes set where the 9-bit
    // ones start, (48 + 152) * 2 = 400.
    int32_t n = literals ? 288 : 32;
    for (int32_t i = 0; i < n; i++)
        lengths[i] = literals ? (i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8) : 5;
    ZInflateTable t;
    ZInflateBuildTable(&t, lengths, n,
                       literals ? ZInflateCodeKind::LiteralLength : ZInflateCodeKind::Distance);
    return t;
}

} // namespace

// On false the table may be partly written and must not be used. Incomplete codes are accepted,
// even one with no symbols.
bool ZInflateBuildTable(ZInflateTable* t, const uint8_t* lengths, int32_t count,
                        ZInflateCodeKind kind) {
    if (count < 1 || count > kZInflateMaxSymbols) return false;
    memset(t->count, 0, sizeof(t->count));
    for (int32_t i = 0; i < count; i++) {
        if (lengths[i] > 15) return false;
        t->count[lengths[i]]++;
    }
    t->count[0] = 0;
    t->maxLength = 0;
    int32_t code = 0, next = 0;
    t->first[0] = 0;
    t->index[0] = 0;
    for (int32_t len = 1; len < 16; len++) {
        // Lengths 2, 1, 3, 3 give first codes 0, 2 and 6, so the 3-bit codes are 6 and 7. A third
        // one would be 8, which doesn't fit in 3 bits, and the check below fails.
        if (len > 1) code = (code + t->count[len - 1]) * 2;
        t->first[len] = code;
        t->index[len] = next;
        next += t->count[len];
        if (t->count[len] == 0) continue;
        if (code + t->count[len] - 1 >= (1 << len)) return false; // over-subscribed
        t->maxLength = len;
    }
    // Works on a copy because index must keep pointing at the start of each length. Going through
    // symbols in ascending order gives the canonical order within a length.
    int32_t fill[16];
    memcpy(fill, t->index, sizeof(fill));
    for (int32_t sym = 0; sym < count; sym++)
        if (lengths[sym] != 0) t->symbols[fill[lengths[sym]]++] = uint16_t(sym);
    t->runLength = 0;
    if (kind != ZInflateCodeKind::Plain) return FillEntries(t, kind);
    FillFast(t);
    return true;
}

int32_t ZInflateDecodeLong(const ZInflateTable* t, uint64_t bits, int32_t available,
                           int32_t* length) {
    int32_t code = 0;
    // Stopping at the available bits keeps a code cut off by the end of the input from matching.
    int32_t last = t->maxLength < available ? t->maxLength : available;
    for (int32_t len = 1; len <= last; len++) {
        code |= int32_t(bits & 1);
        bits >>= 1;
        // With the lengths 2, 1, 3, 3, bits 1, 1, 0 give codes 1, 3 and 6. The first two lie past
        // the codes of their length; 6 has offset 0 and yields symbol 2.
        int32_t offset = code - t->first[len];
        if (offset >= 0 && offset < t->count[len]) {
            *length = len;
            return t->symbols[t->index[len] + offset];
        }
        code <<= 1;
    }
    return -1;
}

const ZInflateTable* ZInflateFixedLiterals() {
    // A local static is initialized once, even when several threads call first together, and the
    // pointer stays valid for later calls.
    static const ZInflateTable table = BuildFixed(true);
    return &table;
}

const ZInflateTable* ZInflateFixedDistances() {
    static const ZInflateTable table = BuildFixed(false);
    return &table;
}
