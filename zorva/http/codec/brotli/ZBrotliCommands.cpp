// The commands of a compressed meta-block: literal runs, backward copies and
// static dictionary words, with block switches along the way.
#include "ZBrotliDictionary.h"
#include "ZBrotliInternal.h"

namespace {

// Insert and copy code offsets of the eleven 64-code cells of command codes.
const uint8_t kInsertOffset[11] = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
const uint8_t kCopyOffset[11] = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};

// The command loop's own bit reader, a local the compiler keeps in
// registers (the shared one lives in the state, which every output byte
// written might alias). Past the end of the input it reads zero bytes and
// counts them, so no read needs a check of its own: the loop asks once a
// command whether any of those zeros were consumed.
struct Bits {
    const uint8_t* input;
    int64_t size;
    int64_t position; // next byte not yet in the buffer; passes size at the end
    uint64_t bits;
    int32_t count; // 56 or more after a refill
};

Bits Borrow(const ZBrotliBitReader& r) {
    return Bits{r.input, r.size, r.position, r.bits, r.count};
}

bool Overrun(const Bits& b) {
    return b.position > b.size && b.count < 8 * (b.position - b.size);
}

// Back to the shared reader without the zero bytes read past the end; a
// reader that consumed some of them is in error.
void GiveBack(Bits b, ZBrotliBitReader* r) {
    int64_t past = b.position > b.size ? b.position - b.size : 0;
    int64_t count = b.count - 8 * past;
    r->position = int32_t(b.position - past);
    r->bits = count > 0 ? b.bits : 0;
    r->count = count > 0 ? int32_t(count) : 0;
    if (count < 0) r->error = true;
}

// At least 56 bits in the buffer.
inline void Refill(Bits* b) {
    if (b->position + 8 <= b->size) {
        b->position += ZBrotliTopUp(b->input + b->position, &b->bits, &b->count);
        return;
    }
    while (b->count <= 56) {
        uint64_t byte = b->position < b->size ? b->input[b->position] : 0;
        b->bits |= byte << b->count;
        b->position++;
        b->count += 8;
    }
}

// Pop and PopSymbol take bits a refill has already buffered: a command
// refills once for its code and insert length (at most 15 + 24 bits), once
// for its copy length, and once for its distance (15 + 24).
inline uint32_t Pop(Bits* b, int32_t n) {
    uint32_t v = uint32_t(b->bits & ((uint64_t(1) << n) - 1));
    b->bits >>= n;
    b->count -= n;
    return v;
}

inline uint32_t PopSymbol(Bits* b, const ZBrotliPrefixEntry* t) {
    ZBrotliPrefixEntry e = ZBrotliLookupSymbol(b->bits, t);
    b->bits >>= e.bits;
    b->count -= e.bits;
    return e.value;
}

inline uint32_t Read(Bits* b, int32_t n) {
    Refill(b);
    return Pop(b, n);
}

inline uint32_t Symbol(Bits* b, const ZBrotliPrefixEntry* t) {
    Refill(b);
    return PopSymbol(b, t);
}

// Taken and returned by value: the loop's reader never has its address
// taken, so it stays in registers.
Bits SwitchBlock(const ZBrotliState* s, Bits b, ZBrotliBlockCategory* c) {
    if (c->types < 2) {
        // A single block type has no switch codes: its block never ends.
        c->left = 1u << 24;
        return b;
    }
    const ZBrotliPrefixEntry* base = s->arena.entries;
    uint32_t code = Symbol(&b, base + c->typeCode.offset);
    int32_t next = code == 0   ? c->previous
                   : code == 1 ? (c->current + 1) % c->types
                               : int32_t(code) - 2;
    c->previous = c->current;
    c->current = next;
    uint32_t sym = Symbol(&b, base + c->countCode.offset);
    if (sym > 25) sym = 25;
    c->left = kZBrotliBlockCountBase[sym] + Read(&b, kZBrotliBlockCountExtra[sym]);
    return b;
}

// The distance of a distance code; 0 or less when the code gives none. The
// extra bits come from the refill made for the code.
inline int64_t Distance(const ZBrotliState* s, Bits* b, uint32_t code) {
    if (code < 16) {
        static const uint8_t kSlot[16] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
        static const int8_t kDelta[16] = {0, 0, 0, 0, -1, 1, -2, 2, -3, 3, -1, 1, -2, 2, -3, 3};
        int64_t d = s->ring[(s->ringIndex + 3 - kSlot[code]) & 3];
        return d + kDelta[code];
    }
    int64_t extra = Pop(b, s->distanceExtra[code]);
    return int64_t(s->distanceBase[code]) + (extra << s->postfix);
}

// Writes the dictionary word `distance` points at beyond `reach` at pos;
// its length, or 0 when there is no such word or no room for it.
int32_t DictionaryWord(const ZBrotliState* s, int64_t pos, int64_t distance, int64_t reach,
                       int32_t length) {
    if (length < 4 || length > 24) return 0;
    int32_t nbits = kZBrotliDictionaryBits[length];
    int64_t id = distance - reach - 1;
    int64_t transform = id >> nbits;
    if (transform >= kZBrotliTransforms) return 0;
    int64_t at = kZBrotliDictionaryOffset[length] + (id & ((1 << nbits) - 1)) * length;
    if (at + length > kZBrotliDictionarySize) return 0;
    uint8_t word[48];
    int32_t n = ZBrotliTransformWord(word, kZBrotliDictionary + at, length, int32_t(transform));
    if (n == 0 || n > s->metaEnd - pos) return 0;
    memcpy(s->out.data + pos, word, size_t(n));
    return n;
}

void CopyBack(uint8_t* dst, int64_t distance, int64_t length, bool slack) {
    const uint8_t* src = dst - distance;
    if (slack && distance >= 16) {
        // Most copies are 16 bytes or shorter.
        memcpy(dst, src, 16);
        for (int64_t i = 16; i < length; i += 16)
            memcpy(dst + i, src + i, 16);
        return;
    }
    for (int64_t i = 0; i < length; i++)
        dst[i] = src[i];
}

// The literal code of each of the 64 contexts of the current literal block type.
void SelectLiteralCodes(const ZBrotliState* s, int32_t type, const ZBrotliPrefixEntry** codes) {
    const uint8_t* map = s->literalMap + type * 64;
    for (int32_t i = 0; i < 64; i++)
        codes[i] = s->arena.entries + s->literalCodes[map[i]].offset;
}

ZDecodeStatus Finish(ZBrotliState* s, Bits b, int64_t pos, ZDecodeStatus st) {
    GiveBack(b, &s->in);
    s->out.size = pos;
    return st;
}

} // namespace

ZDecodeStatus ZBrotliDecodeCommands(ZBrotliState* s) {
    Bits b = Borrow(s->in);
    ZBrotliBlockCategory& lit = s->category[0];
    ZBrotliBlockCategory& cmd = s->category[1];
    ZBrotliBlockCategory& dist = s->category[2];
    const ZBrotliPrefixEntry* base = s->arena.entries;
    uint8_t* out = s->out.data;
    const int64_t metaEnd = s->metaEnd, windowSize = s->windowSize;
    bool slack = s->out.capacity - metaEnd >= 16;
    const ZBrotliContextLookupTable& lut = kZBrotliContextLookup;
    const uint8_t* last = lut.t[s->contextModes[lit.current]][0];
    const uint8_t* before = lut.t[s->contextModes[lit.current]][1];
    const ZBrotliPrefixEntry* codes[64];
    SelectLiteralCodes(s, lit.current, codes);
    const ZBrotliPrefixEntry* commands = base + s->commandCodes[cmd.current].offset;
    const uint8_t* distanceTrees = s->distanceMap + dist.current * 4;
    int64_t pos = s->out.size;
    while (pos < metaEnd) {
        if (Overrun(b)) return Finish(s, b, pos, ZDecodeStatus::Malformed);
        if (cmd.left == 0) {
            b = SwitchBlock(s, b, &cmd);
            commands = base + s->commandCodes[cmd.current].offset;
        }
        cmd.left--;
        Refill(&b);
        uint32_t code = PopSymbol(&b, commands);
        uint32_t cell = code >> 6;
        uint32_t insCode = kInsertOffset[cell] + ((code >> 3) & 7);
        uint32_t copyCode = kCopyOffset[cell] + (code & 7);
        int64_t insert = kZBrotliInsertBase[insCode] + Pop(&b, kZBrotliInsertExtra[insCode]);
        Refill(&b);
        int64_t copy = kZBrotliCopyBase[copyCode] + Pop(&b, kZBrotliCopyExtra[copyCode]);
        if (insert > 0) {
            uint8_t p1 = pos > 0 ? out[pos - 1] : 0, p2 = pos > 1 ? out[pos - 2] : 0;
            int64_t end = insert < metaEnd - pos ? pos + insert : metaEnd;
            while (pos < end) {
                if (lit.left == 0) {
                    b = SwitchBlock(s, b, &lit);
                    last = lut.t[s->contextModes[lit.current]][0];
                    before = lut.t[s->contextModes[lit.current]][1];
                    SelectLiteralCodes(s, lit.current, codes);
                }
                lit.left--;
                uint8_t byte = uint8_t(Symbol(&b, codes[last[p1] | before[p2]]));
                out[pos++] = byte;
                p2 = p1;
                p1 = byte;
            }
            if (pos == metaEnd) break;
        }
        uint32_t dcode = 0;
        if (code >= 128) {
            if (dist.left == 0) {
                b = SwitchBlock(s, b, &dist);
                distanceTrees = s->distanceMap + dist.current * 4;
            }
            dist.left--;
            int32_t context = copy > 4 ? 3 : int32_t(copy) - 2;
            Refill(&b);
            dcode = PopSymbol(&b, base + s->distanceCodes[distanceTrees[context]].offset);
        }
        int64_t distance = Distance(s, &b, dcode);
        if (distance <= 0) return Finish(s, b, pos, ZDecodeStatus::Malformed);
        int64_t reach = pos < windowSize ? pos : windowSize;
        if (distance > reach) {
            int32_t n = DictionaryWord(s, pos, distance, reach, int32_t(copy));
            if (n == 0) return Finish(s, b, pos, ZDecodeStatus::Malformed);
            pos += n;
            continue;
        }
        if (copy > metaEnd - pos) return Finish(s, b, pos, ZDecodeStatus::Malformed);
        CopyBack(out + pos, distance, copy, slack);
        pos += copy;
        if (dcode != 0) {
            s->ring[s->ringIndex] = int32_t(distance);
            s->ringIndex = (s->ringIndex + 1) & 3;
        }
    }
    return Finish(s, b, pos, Overrun(b) ? ZDecodeStatus::Malformed : ZDecodeStatus::Done);
}
