// Prefix codes: reading simple and complex codes, building their tables,
// and the small variable-length integers of the meta-block header.
#include "ZAlloc.h"
#include "ZBrotliInternal.h"

namespace {

// The fixed code of the code-length code lengths, by the next 4 bits.
const uint8_t kClLength[16] = {2, 2, 2, 3, 2, 2, 2, 4, 2, 2, 2, 3, 2, 2, 2, 4};
// Both tables are indexed by the same 4 peeked bits. A short code fills a slot for each value of
// the bits it doesn't use: value 4 has a 2-bit code and sits at 1, 5, 9 and 13.
const uint8_t kClValue[16] = {0, 4, 3, 2, 0, 4, 3, 1, 0, 4, 3, 2, 0, 4, 3, 5};
// The order in which the lengths arrive. A skip of 2 or 3 passes over the first entries, so
// symbols 1 and 2 (and 3) keep length 0.
const uint8_t kClOrder[18] = {1, 2, 3, 4, 0, 5, 17, 6, 16, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Canonical codes are numbered from their top bit, but the reader takes the lowest bit first. The
// 3-bit code 011 becomes 110, so it can index a table directly.
uint32_t Reverse(uint32_t code, int32_t length) {
    uint32_t r = 0;
    for (int32_t i = 0; i < length; i++, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

bool ReadSimple(ZBrotliBitReader* r, int32_t alphabet, ZBrotliArena* arena,
                ZBrotliPrefixTable* table) {
    int32_t count = int32_t(ZBrotliReadBits(r, 2)) + 1;
    int32_t bits = 0;
    // The smallest width that can hold alphabet - 1: 8 bits for 256 symbols, 10 for 704. The width
    // may reach past the alphabet, hence the range check on each symbol.
    while ((1 << bits) < alphabet)
        bits++;
    uint16_t symbols[4];
    for (int32_t i = 0; i < count; i++) {
        symbols[i] = uint16_t(ZBrotliReadBits(r, bits));
        if (symbols[i] >= alphabet) return false;
        // A repeated symbol would overwrite its own length later and leave the code incomplete.
        for (int32_t j = 0; j < i; j++)
            if (symbols[j] == symbols[i]) return false;
    }
    // The select bit is in the stream only for four symbols; the short circuit keeps it from being
    // read for fewer.
    bool treeSelect = count == 4 && ZBrotliReadBits(r, 1);
    return !r->error && ZBrotliBuildSimplePrefixTable(symbols, count, treeSelect, arena, table);
}

// The code lengths of a complex code, with the code-length code already read.
bool ReadLengths(ZBrotliBitReader* r, const ZBrotliPrefixEntry* clc, int32_t alphabet,
                 uint8_t* lengths) {
    // A length of n uses 32768 >> n of the space, so a complete code ends at exactly 0. The 8 is
    // what a repeat code copies if no nonzero length came before it.
    int32_t previous = 8, repeat = 0, repeatLength = 0, space = 32768, n = 0;
    while (n < alphabet && space > 0) {
        uint32_t code = ZBrotliDecodeSymbol(r, clc);
        if (r->error) return false;
        if (code < 16) {
            repeat = 0;
            lengths[n++] = uint8_t(code);
            if (code != 0) {
                previous = int32_t(code);
                space -= 32768 >> code;
            }
            continue;
        }
        int32_t extra = code == 16 ? 2 : 3;
        int32_t length = code == 16 ? previous : 0;
        // A run can be extended only by a repeat of the same length; another length starts a new
        // run.
        if (repeatLength != length) {
            repeat = 0;
            repeatLength = length;
        }
        // Repeat codes in a row build one larger count, and only the growth is written. Code 17
        // with extra bits 2 gives 5 zeros; a second one with extra bits 1 makes the total (3 << 3)
        // + 4 = 28, so 23 more are written.
        int32_t old = repeat;
        if (repeat > 0) repeat = (repeat - 2) << extra;
        repeat += int32_t(ZBrotliReadBits(r, extra)) + 3;
        int32_t delta = repeat - old;
        if (n + delta > alphabet) return false;
        memset(lengths + n, length, size_t(delta));
        n += delta;
        if (length != 0) space -= delta * (32768 >> length);
    }
    // Space above 0 means an incomplete code, below 0 one with too many codes. Either would break
    // the table builder's assumption of complete lengths.
    if (space != 0 || r->error) return false;
    // The caller's array starts uninitialized, so symbols after the last one read must be set to
    // unused here.
    memset(lengths + n, 0, size_t(alphabet - n));
    return true;
}

// Builds the code-length code in the arena as a temporary table, decodes the real lengths with it,
// then builds the final table in its place.
bool ReadComplex(ZBrotliBitReader* r, int32_t skip, int32_t alphabet, ZBrotliArena* arena,
                 ZBrotliPrefixTable* table) {
    uint8_t clLengths[18] = {};
    // These lengths are at most 5, so the space is counted in units of 1/32.
    int32_t space = 32, used = 0;
    for (int32_t i = skip; i < 18 && space > 0; i++) {
        ZBrotliRefill(r);
        uint32_t p = ZBrotliPeekBits(r, 4);
        ZBrotliDropBits(r, kClLength[p]);
        uint8_t v = kClValue[p];
        clLengths[kClOrder[i]] = v;
        if (v != 0) {
            space -= 32 >> v;
            used++;
        }
    }
    // A single used length is accepted with space left over, because its code becomes one of 0
    // bits. If none is used, space is still 32 and the code is refused.
    if (r->error || (used != 1 && space != 0)) return false;
    ZBrotliPrefixTable clc;
    if (!ZBrotliBuildPrefixTable(clLengths, 18, arena, &clc)) return false;
    uint8_t lengths[1024];
    if (!ReadLengths(r, arena->entries + clc.offset, alphabet, lengths)) return false;
    arena->size = clc.offset; // the code-length code is no longer needed
    return ZBrotliBuildPrefixTable(lengths, alphabet, arena, table);
}

} // namespace

// May move the entries, so callers must work out pointers again from offsets after each call. The
// new entries are zeroed. On failure the arena's fields stay as they were.
int32_t ZBrotliAllocPrefixTable(ZBrotliArena* a, int32_t n) {
    if (a->size + n > a->capacity) {
        int32_t cap = a->capacity * 2 > a->size + n ? a->capacity * 2 : a->size + n + 4096;
        void* p = ZRealloc(a->entries, uint64_t(cap) * sizeof(ZBrotliPrefixEntry));
        if (!p) return -1;
        a->entries = static_cast<ZBrotliPrefixEntry*>(p);
        a->capacity = cap;
    }
    int32_t at = a->size;
    a->size += n;
    memset(a->entries + at, 0, size_t(n) * sizeof(ZBrotliPrefixEntry));
    return at;
}

bool ZBrotliBuildSimplePrefixTable(const uint16_t* symbols, int32_t count, bool treeSelect,
                                   ZBrotliArena* arena, ZBrotliPrefixTable* table) {
    // Indexed by symbol count, then by position in the stream. Each row is a complete code: 1, 2,
    // 2 adds up to 1/2 + 1/4 + 1/4.
    static const uint8_t kLengths[5][4] = {{}, {0}, {1, 1}, {1, 2, 2}, {2, 2, 2, 2}};
    static const uint8_t kSelected[4] = {1, 2, 3, 3};
    table->valid = false;
    if (count == 1) {
        int32_t at = ZBrotliAllocPrefixTable(arena, 256);
        if (at < 0) return false;
        // Every possible byte leads to the symbol with 0 bits, so decoding it uses up no input.
        for (int32_t i = 0; i < 256; i++)
            arena->entries[at + i] = ZBrotliPrefixEntry{symbols[0], 0};
        *table = ZBrotliPrefixTable{at, true};
        return true;
    }
    // Lengths by symbol value; ties keep symbol order, as canonical codes do.
    uint16_t top = 0;
    for (int32_t i = 0; i < count; i++)
        if (symbols[i] > top) top = symbols[i];
    uint8_t lengths[1024] = {};
    for (int32_t i = 0; i < count; i++)
        lengths[symbols[i]] = treeSelect ? kSelected[i] : kLengths[count][i];
    return ZBrotliBuildPrefixTable(lengths, top + 1, arena, table);
}

bool ZBrotliBuildPrefixTable(const uint8_t* lengths, int32_t alphabet, ZBrotliArena* arena,
                             ZBrotliPrefixTable* table) {
    table->valid = false;
    int32_t count[16] = {}, next[16] = {}, used = 0, only = 0;
    for (int32_t s = 0; s < alphabet; s++) {
        count[lengths[s]]++;
        if (lengths[s]) {
            used++;
            only = s;
        }
    }
    if (used == 1) {
        // One used symbol: a code of 0 bits.
        uint16_t sym = uint16_t(only);
        // This can't recurse further: a count of 1 returns before the simple builder calls back
        // here.
        return ZBrotliBuildSimplePrefixTable(&sym, 1, false, arena, table);
    }
    // Unused symbols take no code space and must not shift the first code of length 1.
    count[0] = 0;
    // Finds the first code of each length. For lengths 1, 2, 2 it gives 0 for length 1 and (0 + 1)
    // << 1 = 2 for length 2, so the codes are 0, 10 and 11.
    for (int32_t len = 1, code = 0; len < 16; len++) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    // Second-level table depth per 8-bit prefix.
    uint8_t depth[256] = {};
    uint32_t codes[1024];
    for (int32_t s = 0; s < alphabet; s++) {
        int32_t len = lengths[s];
        if (len == 0) continue;
        codes[s] = Reverse(uint32_t(next[len]++), len);
        // The longest code behind a prefix sets the depth for all that share it: an 11-bit code
        // needs depth 3, or 8 entries.
        if (len > 8 && len - 8 > depth[codes[s] & 0xff]) depth[codes[s] & 0xff] = uint8_t(len - 8);
    }
    uint16_t subOffset[256];
    int32_t total = 256;
    for (int32_t p = 0; p < 256; p++) {
        subOffset[p] = uint16_t(total);
        if (depth[p]) total += 1 << depth[p];
    }
    int32_t at = ZBrotliAllocPrefixTable(arena, total);
    if (at < 0) return false;
    ZBrotliPrefixEntry* t = arena->entries + at;
    // A bits value above 8 marks a link for ZBrotliLookupSymbol, which subtracts 8 to get the
    // index width of the second table.
    for (int32_t p = 0; p < 256; p++)
        if (depth[p]) t[p] = ZBrotliPrefixEntry{subOffset[p], uint8_t(8 + depth[p])};
    for (int32_t s = 0; s < alphabet; s++) {
        int32_t len = lengths[s];
        if (len == 0) continue;
        uint32_t c = codes[s];
        if (len <= 8) {
            // The bits above the code may be anything, so the entry is repeated at each step: a
            // 3-bit code fills 32 of the 256 slots.
            for (uint32_t i = c; i < 256; i += 1u << len)
                t[i] = ZBrotliPrefixEntry{uint16_t(s), uint8_t(len)};
            continue;
        }
        ZBrotliPrefixEntry* sub = t + subOffset[c & 0xff];
        for (uint32_t i = c >> 8; i < (1u << depth[c & 0xff]); i += 1u << (len - 8))
            sub[i] = ZBrotliPrefixEntry{uint16_t(s), uint8_t(len - 8)};
    }
    *table = ZBrotliPrefixTable{at, true};
    return true;
}

bool ZBrotliReadPrefixCode(ZBrotliBitReader* r, int32_t alphabet, ZBrotliArena* arena,
                           ZBrotliPrefixTable* table) {
    table->valid = false;
    int32_t hskip = int32_t(ZBrotliReadBits(r, 2));
    if (r->error) return false;
    // 1 marks a simple code; 0, 2 and 3 are the number of code-length entries to skip.
    if (hskip == 1) return ReadSimple(r, alphabet, arena, table);
    return ReadComplex(r, hskip, alphabet, arena, table);
}

uint32_t ZBrotliReadVarLenUint8(ZBrotliBitReader* r) {
    if (!ZBrotliReadBits(r, 1)) return 0;
    uint32_t n = ZBrotliReadBits(r, 3);
    if (n == 0) return 1;
    // Gives 2 to 255: n = 3 with extra bits 5 is 8 + 5 = 13.
    return (1u << n) + ZBrotliReadBits(r, int32_t(n));
}

uint32_t ZBrotliReadBlockCount(ZBrotliBitReader* r, const ZBrotliPrefixEntry* code) {
    uint32_t sym = ZBrotliDecodeSymbol(r, code);
    // Keeps the index inside the two 26-entry tables. Symbol 4 then means 17 plus 3 extra bits, or
    // 17 to 24.
    if (sym > 25) sym = 25;
    return kZBrotliBlockCountBase[sym] + ZBrotliReadBits(r, kZBrotliBlockCountExtra[sym]);
}

bool ZBrotliReadContextMap(ZBrotliBitReader* r, int32_t size, uint8_t* map, int32_t* trees,
                           ZBrotliArena* arena) {
    *trees = int32_t(ZBrotliReadVarLenUint8(r)) + 1;
    if (*trees == 1) {
        memset(map, 0, size_t(size));
        return !r->error;
    }
    // Symbols 1 to rleMax stand for runs of zeros, and tree numbers from 1 on are moved up by
    // rleMax.
    int32_t rleMax = ZBrotliReadBits(r, 1) ? int32_t(ZBrotliReadBits(r, 4)) + 1 : 0;
    ZBrotliPrefixTable code;
    int32_t mark = arena->size;
    if (!ZBrotliReadPrefixCode(r, *trees + rleMax, arena, &code)) return false;
    const ZBrotliPrefixEntry* t = arena->entries + code.offset;
    for (int32_t i = 0; i < size && !r->error;) {
        int32_t sym = int32_t(ZBrotliDecodeSymbol(r, t));
        if (sym == 0) {
            map[i++] = 0;
        } else if (sym <= rleMax) {
            // Symbol 3 with extra bits 5 is a run of 8 + 5 = 13 zeros. A run that passes the end
            // of the map is refused before anything is written.
            int32_t run = (1 << sym) + int32_t(ZBrotliReadBits(r, sym));
            if (i + run > size) return false;
            memset(map + i, 0, size_t(run));
            i += run;
        } else {
            map[i++] = uint8_t(sym - rleMax);
        }
    }
    // The map's own code is finished with, so its room goes to the tables that follow.
    arena->size = mark;
    if (ZBrotliReadBits(r, 1)) {
        // Inverse move-to-front.
        uint8_t mtf[256];
        for (int32_t i = 0; i < 256; i++)
            mtf[i] = uint8_t(i);
        // Each value moves to the front of the list: index 2 on a fresh list gives 2 and leaves 2,
        // 0, 1, so a following index 0 gives 2 again. Only the slots up to index shift, so values
        // stay below the number of trees.
        for (int32_t i = 0; i < size; i++) {
            uint8_t index = map[i], value = mtf[index];
            map[i] = value;
            memmove(mtf + 1, mtf, index);
            mtf[0] = value;
        }
    }
    return !r->error;
}
