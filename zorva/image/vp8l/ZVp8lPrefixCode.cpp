/*
 * Reads the description of a prefix code from the bit stream and turns it into a lookup table. A
 * simple code names one or two symbols outright; a normal one first builds a small code with the
 * same ZVp8lBuildPrefixTable and decodes the symbols' lengths through it. Building checks the
 * lengths, sorts the symbols by length and value, and fills 1024 entries indexed by the next ten
 * bits. ZVp8lReadSymbol finds short codes there and leaves the rest to ZVp8lReadSymbolSlow.
 */
#include "ZVp8lPrefixCode.h"
#include "ZVp8lSlowSymbol.h"

#include "ZAlloc.h"

#include <cstring>

namespace {

constexpr int32_t kCodeLengthCodes = 19;
constexpr uint8_t kCodeLengthOrder[kCodeLengthCodes] = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                                        7,  8,  9, 10, 11, 12, 13, 14, 15};

// Codes are numbered with their first bit highest, but the table index has the first bit read in
// bit 0, so code 110 is stored under 011.
uint32_t Reverse(uint32_t code, int32_t length) {
    uint32_t r = 0;
    for (int32_t i = 0; i < length; i++, code >>= 1)
        r = r << 1 | (code & 1);
    return r;
}

void FillTable(ZVp8lPrefixCode* code) {
    uint32_t next = 0;
    int32_t at = 0;
    for (int32_t len = 1; len <= 10; len++) {
        for (int32_t i = 0; i < code->counts[len]; i++, next++) {
            uint32_t entry = uint32_t(len) << 16 | uint32_t(code->symbols[at++]);
            // The index bits above a short code can be anything, so its entry repeats every 1 <<
            // len slots: a 3-bit code fills 128 of them.
            for (uint32_t idx = Reverse(next, len); idx < 1024; idx += 1u << len)
                code->table[idx] = entry;
        }
        next <<= 1;
    }
}

// Bit by bit, for codes longer than the table.
bool ReadSimple(ZVp8lPrefixCode* code, int32_t alphabet, ZBitReader* r) {
    int32_t n = int32_t(r->ReadBits(1)) + 1;
    int32_t first = int32_t(r->ReadBits(r->ReadBits(1) ? 8 : 1));
    int32_t second = n == 2 ? int32_t(r->ReadBits(8)) : first;
    if (first >= alphabet || second >= alphabet) return false;
    // Two equal symbols are one symbol, which is decoded without reading a bit.
    if (first == second) {
        memset(code, 0, sizeof(*code));
        code->single = 1;
        code->singleSymbol = first;
        return true;
    }
    uint8_t lengths[256] = {};
    lengths[first] = lengths[second] = 1;
    return ZVp8lBuildPrefixTable(code, lengths, alphabet < 256 ? alphabet : 256);
}

bool ReadCodeLengths(ZBitReader* r, const ZVp8lPrefixCode& lengthCode, int32_t alphabet,
                     uint8_t* lengths) {
    int32_t budget = alphabet;
    // The budget counts length symbols read, not lengths written, so a repeat costs one. A 3-bit
    // field of 0 reads 2 bits and gives 2 to 5. Lengths not reached keep the caller's values.
    if (r->ReadBits(1)) budget = 2 + int32_t(r->ReadBits(2 + 2 * int32_t(r->ReadBits(3))));
    int32_t at = 0;
    uint8_t previous = 8;
    while (at < alphabet && budget-- > 0) {
        int32_t s = ZVp8lReadSymbol(&lengthCode, r);
        if (s < 0) return false;
        if (s < 16) {
            lengths[at++] = uint8_t(s);
            // A zero length does not replace the value that symbol 16 repeats.
            if (s) previous = uint8_t(s);
            continue;
        }
        int32_t repeat = s == 16   ? 3 + int32_t(r->ReadBits(2))
                         : s == 17 ? 3 + int32_t(r->ReadBits(3))
                                   : 11 + int32_t(r->ReadBits(7));
        if (at + repeat > alphabet) return false;
        memset(lengths + at, s == 16 ? previous : 0, size_t(repeat));
        at += repeat;
    }
    return true;
}

bool ReadNormal(ZVp8lPrefixCode* code, int32_t alphabet, ZBitReader* r) {
    uint8_t codeLengths[kCodeLengthCodes] = {};
    int32_t n = 4 + int32_t(r->ReadBits(4));
    for (int32_t i = 0; i < n; i++)
        codeLengths[kCodeLengthOrder[i]] = uint8_t(r->ReadBits(3));
    ZVp8lPrefixCode lengthCode;
    if (!ZVp8lBuildPrefixTable(&lengthCode, codeLengths, kCodeLengthCodes)) return false;
    uint8_t* lengths = static_cast<uint8_t*>(ZCalloc(alphabet, 1));
    bool ok = lengths && ReadCodeLengths(r, lengthCode, alphabet, lengths) &&
              ZVp8lBuildPrefixTable(code, lengths, alphabet);
    // Frees the small code's symbol array on success and failure alike; a failed build above
    // leaves none to free.
    lengthCode.Destroy();
    ZFree(lengths);
    return ok;
}

} // namespace

void ZVp8lPrefixCode::Destroy() {
    ZFree(symbols);
    memset(this, 0, sizeof(*this));
}

bool ZVp8lBuildPrefixTable(ZVp8lPrefixCode* code, const uint8_t* lengths, int32_t alphabet) {
    memset(code, 0, sizeof(*code));
    if (alphabet <= 0) return false;
    int32_t used = 0, last = 0;
    for (int32_t s = 0; s < alphabet; s++) {
        if (lengths[s] > kZVp8lMaxCodeLength) return false;
        if (lengths[s]) {
            code->counts[lengths[s]]++;
            used++;
            last = s;
        }
    }
    if (used == 0) return false;
    if (used == 1) {
        memset(code->counts, 0, sizeof(code->counts));
        code->single = 1;
        code->singleSymbol = last;
        return true;
    }
    // Codes still free at this length, doubling with each added bit: three codes of length 1 give
    // 2 - 3 = -1 and are refused.
    int64_t open = 1;
    for (int32_t len = 1; len <= kZVp8lMaxCodeLength; len++) {
        open = open * 2 - code->counts[len];
        if (open < 0) return false; // over-subscribed
    }
    code->symbols = static_cast<int32_t*>(ZMalloc(uint64_t(used) * 4));
    if (!code->symbols) return false;
    int32_t offsets[16] = {};
    // Start of each length's group in the symbol array. With one code of length 1 and two of
    // length 2, length 2 starts at 1; taking symbols in rising order then sorts each group.
    for (int32_t len = 2; len <= kZVp8lMaxCodeLength; len++)
        offsets[len] = offsets[len - 1] + code->counts[len - 1];
    for (int32_t s = 0; s < alphabet; s++)
        if (lengths[s]) code->symbols[offsets[lengths[s]]++] = s;
    FillTable(code);
    return true;
}

bool ZVp8lReadPrefixCode(ZVp8lPrefixCode* code, int32_t alphabet, ZBitReader* reader) {
    // Zeroed first, so that Destroy has a null pointer and not a stray one when reading fails
    // before a build.
    memset(code, 0, sizeof(*code));
    bool ok = reader->ReadBits(1) ? ReadSimple(code, alphabet, reader)
                                  : ReadNormal(code, alphabet, reader);
    if (!ok) code->Destroy();
    return ok && !reader->error;
}

int32_t ZVp8lReadSymbol(const ZVp8lPrefixCode* code, ZBitReader* reader) {
    if (code->single) return code->singleSymbol;
    uint32_t entry = code->table[reader->PeekBits(10)];
    if (!entry) return ZVp8lReadSymbolSlow(code, reader);
    // The peek consumed nothing, so only the matched code's own bits are skipped.
    reader->Skip(int32_t(entry >> 16));
    return int32_t(entry & 0xffff);
}
