// The commands of a compressed meta-block: literal runs, backward copies and
// static dictionary words, with block switches along the way.
#include "ZBrotliDictionary.h"
#include "ZBrotliInternal.h"

namespace {

// Insert and copy code offsets of the eleven 64-code cells of command codes.
const uint8_t kInsertOffset[11] = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
const uint8_t kCopyOffset[11] = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};

void SwitchBlock(ZBrotliState* s, ZBrotliBlockCategory* c) {
    if (c->types < 2) {
        // A single block type has no switch codes: its block never ends.
        c->left = 1u << 24;
        return;
    }
    const ZBrotliPrefixEntry* base = s->arena.entries;
    uint32_t code = ZBrotliDecodeSymbol(&s->in, base + c->typeCode.offset);
    int32_t next = code == 0   ? c->previous
                   : code == 1 ? (c->current + 1) % c->types
                               : int32_t(code) - 2;
    c->previous = c->current;
    c->current = next;
    c->left = ZBrotliReadBlockCount(&s->in, base + c->countCode.offset);
}

// The distance of a distance code; 0 or less when the code gives none.
int64_t Distance(ZBrotliState* s, uint32_t code) {
    if (code < 16) {
        static const uint8_t kSlot[16] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
        static const int8_t kDelta[16] = {0, 0, 0, 0, -1, 1, -2, 2, -3, 3, -1, 1, -2, 2, -3, 3};
        int64_t d = s->ring[(s->ringIndex + 3 - kSlot[code]) & 3];
        return d + kDelta[code];
    }
    if (code < uint32_t(16 + s->direct)) return int64_t(code) - 15;
    uint32_t x = code - uint32_t(s->direct) - 16;
    int32_t bits = 1 + int32_t(x >> (s->postfix + 1));
    uint32_t high = x >> s->postfix, low = x & ((1u << s->postfix) - 1);
    int64_t offset = ((2 + int64_t(high & 1)) << bits) - 4;
    int64_t extra = ZBrotliReadBits(&s->in, bits);
    return ((offset + extra) << s->postfix) + low + s->direct + 1;
}

// Appends the dictionary word `distance` points at beyond `reach`.
bool DictionaryWord(ZBrotliState* s, int64_t distance, int64_t reach, int32_t length) {
    if (length < 4 || length > 24) return false;
    int32_t nbits = kZBrotliDictionaryBits[length];
    int64_t id = distance - reach - 1;
    int64_t transform = id >> nbits;
    if (transform >= kZBrotliTransforms) return false;
    int64_t at = kZBrotliDictionaryOffset[length] + (id & ((1 << nbits) - 1)) * length;
    if (at + length > kZBrotliDictionarySize) return false;
    uint8_t word[48];
    int32_t n = ZBrotliTransformWord(word, kZBrotliDictionary + at, length, int32_t(transform));
    if (n == 0 || n > s->metaEnd - s->out.size) return false;
    memcpy(s->out.data + s->out.size, word, size_t(n));
    s->out.size += n;
    return true;
}

void CopyBack(uint8_t* dst, int64_t distance, int64_t length, bool slack) {
    const uint8_t* src = dst - distance;
    if (slack && distance >= 16) {
        for (int64_t i = 0; i < length; i += 16)
            memcpy(dst + i, src + i, 16);
        return;
    }
    for (int64_t i = 0; i < length; i++)
        dst[i] = src[i];
}

} // namespace

namespace {

// The literal code of each of the 64 contexts of the current literal block type.
void SelectLiteralCodes(const ZBrotliState* s, int32_t type, const ZBrotliPrefixEntry** codes) {
    const uint8_t* map = s->literalMap + type * 64;
    for (int32_t i = 0; i < 64; i++)
        codes[i] = s->arena.entries + s->literalCodes[map[i]].offset;
}

} // namespace

ZDecodeStatus ZBrotliDecodeCommands(ZBrotliState* s) {
    ZBrotliBitReader* r = &s->in;
    ZBrotliBlockCategory& lit = s->category[0];
    ZBrotliBlockCategory& cmd = s->category[1];
    ZBrotliBlockCategory& dist = s->category[2];
    const ZBrotliPrefixEntry* base = s->arena.entries;
    uint8_t* out = s->out.data;
    bool slack = s->out.capacity - s->metaEnd >= 16;
    const ZBrotliContextLookupTable& lut = kZBrotliContextLookup;
    const uint8_t* last = lut.t[s->contextModes[lit.current]][0];
    const uint8_t* before = lut.t[s->contextModes[lit.current]][1];
    const ZBrotliPrefixEntry* codes[64];
    SelectLiteralCodes(s, lit.current, codes);
    while (s->out.size < s->metaEnd) {
        if (cmd.left == 0) SwitchBlock(s, &cmd);
        cmd.left--;
        uint32_t code = ZBrotliDecodeSymbol(r, base + s->commandCodes[cmd.current].offset);
        uint32_t cell = code >> 6;
        uint32_t insCode = kInsertOffset[cell] + ((code >> 3) & 7);
        uint32_t copyCode = kCopyOffset[cell] + (code & 7);
        int64_t insert =
            kZBrotliInsertBase[insCode] + ZBrotliReadBits(r, kZBrotliInsertExtra[insCode]);
        int64_t copy = kZBrotliCopyBase[copyCode] + ZBrotliReadBits(r, kZBrotliCopyExtra[copyCode]);
        if (r->error) return ZDecodeStatus::Malformed;
        int64_t pos = s->out.size;
        if (insert > 0) {
            uint8_t p1 = pos > 0 ? out[pos - 1] : 0, p2 = pos > 1 ? out[pos - 2] : 0;
            int64_t end = insert < s->metaEnd - pos ? pos + insert : s->metaEnd;
            while (pos < end) {
                if (lit.left == 0) {
                    SwitchBlock(s, &lit);
                    last = lut.t[s->contextModes[lit.current]][0];
                    before = lut.t[s->contextModes[lit.current]][1];
                    SelectLiteralCodes(s, lit.current, codes);
                }
                lit.left--;
                uint8_t b = uint8_t(ZBrotliDecodeSymbol(r, codes[last[p1] | before[p2]]));
                out[pos++] = b;
                p2 = p1;
                p1 = b;
            }
            s->out.size = pos;
            if (r->error) return ZDecodeStatus::Malformed;
            if (pos == s->metaEnd) break;
        }
        uint32_t dcode = 0;
        if (code >= 128) {
            if (dist.left == 0) SwitchBlock(s, &dist);
            dist.left--;
            int32_t context = copy > 4 ? 3 : int32_t(copy) - 2;
            int32_t tree = s->distanceMap[dist.current * 4 + context];
            dcode = ZBrotliDecodeSymbol(r, base + s->distanceCodes[tree].offset);
        }
        int64_t distance = Distance(s, dcode);
        if (r->error || distance <= 0) return ZDecodeStatus::Malformed;
        int64_t reach = pos < s->windowSize ? pos : s->windowSize;
        if (distance > reach) {
            if (!DictionaryWord(s, distance, reach, int32_t(copy))) return ZDecodeStatus::Malformed;
            continue;
        }
        if (copy > s->metaEnd - pos) return ZDecodeStatus::Malformed;
        CopyBack(out + pos, distance, copy, slack);
        s->out.size = pos + copy;
        if (dcode != 0) {
            s->ring[s->ringIndex] = int32_t(distance);
            s->ringIndex = (s->ringIndex + 1) & 3;
        }
    }
    return r->error ? ZDecodeStatus::Malformed : ZDecodeStatus::Done;
}
