/*
 * Decodes DEFLATE streams held in one buffer or in several pieces. An entry point copies the
 * caller's output descriptor into a ZInflateState made by Start, and Run then reads one block
 * header at a time and passes the block to the stored, fixed or dynamic decoder. They share the
 * state's bit buffer, input position and output, so each block goes on at the exact bit where the
 * one before it stopped. After a block, Run adds its new output to the checksum and then calls the
 * callback. The output descriptor is copied back to the caller at the end, on failure too.
 */
#include "ZInflateCore.h"

#include "ZChecksum.h"

#include <cstring>

// Indexed by symbol - 257: a match length is the base plus the value of the extra bits. Symbol 266
// is index 9, base 13 with one extra bit, so length 13 or 14.
const uint16_t kZInflateLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                          15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kZInflateLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The last symbol, 29, reaches 24577 plus 13 extra bits, 24577 + 8191 = 32768, the whole DEFLATE
// window.
const uint16_t kZInflateDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kZInflateDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

namespace {

// The order in which a dynamic block sends the lengths of its code-length code. Lengths left off
// at the end stay 0.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Refills only when short of bits. If the input ends first, it returns false with no bits taken
// and *value unwritten.
bool ReadBits(ZInflateState* s, int32_t n, uint32_t* value) {
    if (s->bitCount < n) ZInflateRefill(s);
    if (s->bitCount < n) return false;
    *value = uint32_t(s->bitBuffer & ((uint64_t(1) << n) - 1));
    s->bitBuffer >>= n;
    s->bitCount -= n;
    return true;
}

int32_t ReadSymbol(ZInflateState* s, const ZInflateTable* t) {
    // 15 bits is the longest code. Near the end of the input fewer may be left, so the real count
    // goes to the decoder, which must not match a code on missing bits.
    if (s->bitCount < 15) ZInflateRefill(s);
    int32_t length = 0;
    int32_t sym = ZInflateDecodeSymbol(t, s->bitBuffer, s->bitCount, &length);
    if (sym < 0) return -1;
    s->bitBuffer >>= length;
    s->bitCount -= length;
    return sym;
}

// Input bytes not yet taken: the whole bytes in the bit buffer and the rest
// of the pieces.
int64_t InputLeft(const ZInflateState* s) {
    return (s->bitCount >> 3) + (s->length - s->position) + s->piecesBytes;
}

ZDecodeStatus StoredBlock(ZInflateState* s) {
    // LEN and NLEN start at the next byte boundary.
    s->bitBuffer >>= s->bitCount & 7;
    // Refills add whole bytes, so bitCount modulo 8 is what remains of a partly read byte: with 13
    // bits left, 5 are dropped and 8 stay.
    s->bitCount &= ~7;
    uint32_t len = 0, nlen = 0;
    if (!ReadBits(s, 16, &len) || !ReadBits(s, 16, &nlen)) return ZDecodeStatus::Malformed;
    // Checking len against the remaining input before the output grows also guarantees that the
    // copy loop below finds enough pieces.
    if (len != (~nlen & 0xffff) || int64_t(len) > InputLeft(s)) return ZDecodeStatus::Malformed;
    ZDecodeStatus st = ZInflateGrowOutput(s, s->out.size + len);
    if (st != ZDecodeStatus::Done) return st;
    uint8_t* dst = s->out.data + s->out.size;
    s->out.size += len;
    // First the bytes already in the bit buffer, then straight from the pieces.
    for (; len > 0 && s->bitCount > 0; len--, s->bitCount -= 8, s->bitBuffer >>= 8)
        *dst++ = uint8_t(s->bitBuffer);
    // The fast block loop ORs whole 64-bit words in, so input bytes not yet counted may sit above
    // bitCount. Reading the same bytes again is harmless, but the copy below moves past them, and
    // the next refill would mix them with different bytes.
    if (s->bitCount == 0) s->bitBuffer = 0; // scratch past the bytes copied below
    while (len > 0) {
        if (s->position == s->length) ZInflateNextPiece(s);
        uint32_t n = uint32_t(s->length - s->position);
        if (n > len) n = len;
        memcpy(dst, s->input + s->position, n);
        dst += n;
        s->position += int32_t(n);
        len -= n;
    }
    return ZDecodeStatus::Done;
}

// Reads the code lengths of a dynamic block with the code-length code.
bool ReadLengths(ZInflateState* s, const ZInflateTable* clc, uint8_t* lengths, int32_t total) {
    // Literal and distance lengths form one sequence, so a repeat may start in the first group and
    // end in the second.
    int32_t n = 0;
    while (n < total) {
        int32_t sym = ReadSymbol(s, clc);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[n++] = uint8_t(sym);
            continue;
        }
        uint32_t extra = 0;
        uint8_t value = 0;
        int32_t run = 0;
        // 16 repeats the previous length 3 to 6 times, so it can't come first; 17 writes 3 to 10
        // zeros and 18 writes 11 to 138.
        if (sym == 16) {
            if (n == 0 || !ReadBits(s, 2, &extra)) return false;
            value = lengths[n - 1];
            run = 3 + int32_t(extra);
        } else if (sym == 17) {
            if (!ReadBits(s, 3, &extra)) return false;
            run = 3 + int32_t(extra);
        } else {
            if (!ReadBits(s, 7, &extra)) return false;
            run = 11 + int32_t(extra);
        }
        // A run past the end fails instead of being cut, which also keeps memset inside the array.
        if (n + run > total) return false;
        memset(lengths + n, value, size_t(run));
        n += run;
    }
    return true;
}

ZDecodeStatus DynamicBlock(ZInflateState* s) {
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!ReadBits(s, 5, &hlit) || !ReadBits(s, 5, &hdist) || !ReadBits(s, 4, &hclen))
        return ZDecodeStatus::Malformed;
    // Five bits can hold 31, but 29 gives the largest counts allowed, 286 and 30, which are also
    // what the lengths array has room for.
    if (hlit > 29 || hdist > 29) return ZDecodeStatus::Malformed;
    uint8_t clLengths[19] = {};
    for (uint32_t i = 0; i < hclen + 4; i++) {
        uint32_t v = 0;
        if (!ReadBits(s, 3, &v)) return ZDecodeStatus::Malformed;
        clLengths[kCodeLengthOrder[i]] = uint8_t(v);
    }
    ZInflateTable clc, literals, distances;
    if (!ZInflateBuildTable(&clc, clLengths, 19)) return ZDecodeStatus::Malformed;
    int32_t nlit = int32_t(hlit) + 257, ndist = int32_t(hdist) + 1;
    uint8_t lengths[286 + 30];
    if (!ReadLengths(s, &clc, lengths, nlit + ndist)) return ZDecodeStatus::Malformed;
    // Without an end-of-block code the block could never end.
    if (lengths[256] == 0) return ZDecodeStatus::Malformed;
    // A distance code with no symbols still builds, with every entry Bad, so a block of literals
    // alone decodes and only a match fails.
    if (!ZInflateBuildTable(&literals, lengths, nlit, ZInflateCodeKind::LiteralLength) ||
        !ZInflateBuildTable(&distances, lengths + nlit, ndist, ZInflateCodeKind::Distance))
        return ZDecodeStatus::Malformed;
    return ZInflateDecodeBlock(s, &literals, &distances);
}

} // namespace

// Replaces the current piece, so call it only when that one is used up. Empty pieces are skipped;
// piecesBytes counts just the pieces after the current one.
bool ZInflateNextPiece(ZInflateState* s) {
    while (s->piecesLeft > 0) {
        const ZInflatePiece& p = *s->pieces++;
        s->piecesLeft--;
        if (p.length <= 0) continue;
        s->piecesBytes -= p.length;
        s->input = p.data;
        s->length = p.length;
        s->position = 0;
        return true;
    }
    return false;
}

// Leaves at least 57 bits unless the input ends. From 5 bits, the four-byte step gives 37, then
// single bytes give 45, 53 and 61. The byte loop starts each step at 56 or less, so the count
// never passes 64.
void ZInflateRefill(ZInflateState* s) {
    if (s->position == s->length) ZInflateNextPiece(s);
    if (s->bitCount <= 32 && s->length - s->position >= 4) {
        const uint8_t* p = s->input + s->position;
        uint64_t word = p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        s->bitBuffer |= word << s->bitCount;
        s->position += 4;
        s->bitCount += 32;
    }
    while (s->bitCount < 57) {
        if (s->position == s->length && !ZInflateNextPiece(s)) break;
        s->bitBuffer |= uint64_t(s->input[s->position++]) << s->bitCount;
        s->bitCount += 8;
    }
}

ZDecodeStatus ZInflateGrowOutput(ZInflateState* s, int64_t needed) {
    return ZDecodeOutputReserve(&s->out, needed, 256);
}

namespace {

void UpdateChecksum(ZInflateState* s) {
    const uint8_t* p = s->out.data + s->checked;
    int32_t n = int32_t(s->out.size - s->checked);
    if (s->checksumKind == ZInflateChecksum::Crc32)
        s->checksum = ZCrc32Update(p, n, s->checksum);
    else if (s->checksumKind == ZInflateChecksum::Adler32)
        s->checksum = ZAdler32Update(p, n, s->checksum);
    s->checked = s->out.size;
}

ZInflateState Start(const ZInflatePiece* pieces, int32_t count, const ZDecodeOutput& out,
                    ZInflateChecksum kind, ZInflateBlockDone done, void* context) {
    // Adler-32 starts from 1, CRC-32 from 0.
    uint32_t start = kind == ZInflateChecksum::Adler32 ? 1 : 0;
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++)
        total += pieces[i].length > 0 ? pieces[i].length : 0;
    ZInflateState s{nullptr, 0, 0, pieces, count, total, 0, 0, out, kind, start, 0, done, context};
    // Loads the first piece, since Run sizes the output from its length. The state keeps pointing
    // into the caller's array of pieces, which must outlive it.
    ZInflateNextPiece(&s);
    return s;
}

// Every block up to the final one.
ZDecodeStatus Run(ZInflateState* s) {
    // The first reserve is a guess of four times the input. If that passes the limit, the limit
    // itself is tried, as the real output may still fit: 1000 input bytes with a limit of 3000
    // guess 4000, then reserve 3000.
    int64_t first = (s->length + s->piecesBytes) * 4;
    if (first == 0) return ZDecodeStatus::Malformed;
    ZDecodeStatus st = ZDecodeOutputReserve(&s->out, first < 256 ? 256 : first, 256);
    if (st == ZDecodeStatus::TooLarge) st = ZDecodeOutputReserve(&s->out, s->out.limit, 256);
    for (uint32_t last = 0; st == ZDecodeStatus::Done && !last;) {
        uint32_t type = 0;
        if (!ReadBits(s, 1, &last) || !ReadBits(s, 2, &type)) {
            st = ZDecodeStatus::Malformed;
        } else if (type == 0) {
            st = StoredBlock(s);
        } else if (type == 1) {
            st = ZInflateDecodeBlock(s, ZInflateFixedLiterals(), ZInflateFixedDistances());
        } else if (type == 2) {
            st = DynamicBlock(s);
        } else {
            st = ZDecodeStatus::Malformed;
        }
        // The checksum must come before the callback, which may rewrite output already produced.
        if (s->checksumKind != ZInflateChecksum::None) UpdateChecksum(s);
        if (s->blockDone && st == ZDecodeStatus::Done)
            s->blockDone(s->context, s->out.data, s->out.size);
    }
    return st;
}

} // namespace

ZDecodeStatus ZInflatePieces(const ZInflatePiece* pieces, int32_t count, ZDecodeOutput* out,
                             ZInflateChecksum kind, uint32_t* checksum, ZInflateBlockDone done,
                             void* context) {
    ZInflateState s = Start(pieces, count, *out, kind, done, context);
    ZDecodeStatus st = Run(&s);
    if (checksum) *checksum = s.checksum;
    *out = s.out;
    return st;
}

ZDecodeStatus ZInflate(const uint8_t* data, int32_t length, ZDecodeOutput* out, int32_t* consumed,
                       ZInflateChecksum kind, uint32_t* checksum) {
    *consumed = 0;
    if (!data || length < 1) return ZDecodeStatus::Malformed;
    // With a single piece, position counts from data, so the bytes consumed are position less the
    // whole bytes still unread in the bit buffer: position 20 with 19 bits left gives 18.
    ZInflatePiece one{data, length};
    ZInflateState s = Start(&one, 1, *out, kind, nullptr, nullptr);
    ZDecodeStatus st = Run(&s);
    if (checksum) *checksum = s.checksum;
    *out = s.out;
    *consumed = s.position - (s.bitCount >> 3);
    return st;
}
