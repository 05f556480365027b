// The header of a compressed meta-block: block categories, distance
// parameters, context modes and maps, and the prefix code groups.
#include "ZBrotliInternal.h"

namespace {

// Reads all that comes before the commands of a compressed meta-block and leaves it in the
// ZBrotliState. The fields are read in stream order, and later steps need earlier results: the
// type counts size the context maps, the maps give the numbers of literal and distance trees, and
// postfix and direct give the distance alphabet. Code tables are kept as arena offsets, not
// pointers, since the arena may move while it grows.
bool ReadCategory(ZBrotliState* s, ZBrotliBlockCategory* c) {
    ZBrotliBitReader* r = &s->in;
    c->types = int32_t(ZBrotliReadVarLenUint8(r)) + 1;
    c->current = 0;
    c->previous = 1;
    // With one type no count is read, so the block has to last for the whole meta-block. Its
    // length is at most a 24-bit field plus 1, which is 1 << 24.
    c->left = 1u << 24;
    c->typeCode.valid = c->countCode.valid = false;
    if (c->types < 2) return !r->error;
    if (!ZBrotliReadPrefixCode(r, c->types + 2, &s->arena, &c->typeCode) ||
        !ZBrotliReadPrefixCode(r, 26, &s->arena, &c->countCode))
        return false;
    // The address is taken only now, as building either code may have moved the entries.
    c->left = ZBrotliReadBlockCount(r, s->arena.entries + c->countCode.offset);
    return !r->error;
}

bool ReadGroup(ZBrotliState* s, int32_t count, int32_t alphabet, ZBrotliPrefixTable* codes) {
    for (int32_t i = 0; i < count; i++)
        if (!ZBrotliReadPrefixCode(&s->in, alphabet, &s->arena, &codes[i])) return false;
    return true;
}

void FillDistanceCodes(ZBrotliState* s, int32_t alphabet) {
    for (int32_t code = 16; code < alphabet; code++) {
        if (code < 16 + s->direct) {
            s->distanceBase[code] = uint32_t(code - 15);
            s->distanceExtra[code] = 0;
            continue;
        }
        // With postfix 0 and direct 0, code 16 gives base 1 with 1 extra bit (distances 1 and 2),
        // code 17 gives base 3 with 1, and code 18 gives base 5 with 2 (5 to 8).
        uint32_t x = uint32_t(code - s->direct - 16);
        int32_t bits = 1 + int32_t(x >> (s->postfix + 1));
        uint32_t high = x >> s->postfix, low = x & ((1u << s->postfix) - 1);
        uint32_t offset = ((2 + (high & 1)) << bits) - 4;
        s->distanceBase[code] = (offset << s->postfix) + low + uint32_t(s->direct) + 1;
        s->distanceExtra[code] = uint8_t(bits);
    }
}

} // namespace

ZDecodeStatus ZBrotliReadMetaBlockHeader(ZBrotliState* s) {
    ZBrotliBitReader* r = &s->in;
    // Drops the tables of the previous meta-block but keeps the memory, so offsets from before
    // this line are void.
    s->arena.size = 0;
    for (ZBrotliBlockCategory& c : s->category)
        if (!ReadCategory(s, &c)) return ZDecodeStatus::Malformed;
    s->postfix = int32_t(ZBrotliReadBits(r, 2));
    s->direct = int32_t(ZBrotliReadBits(r, 4)) << s->postfix;
    int32_t literalTypes = s->category[0].types, distanceTypes = s->category[2].types;
    for (int32_t i = 0; i < literalTypes; i++)
        s->contextModes[i] = uint8_t(ZBrotliReadBits(r, 2));
    if (r->error ||
        !ZBrotliReadContextMap(r, literalTypes * 64, s->literalMap, &s->literalTrees, &s->arena) ||
        !ZBrotliReadContextMap(r, distanceTypes * 4, s->distanceMap, &s->distanceTrees, &s->arena))
        return ZDecodeStatus::Malformed;
    // From 64 up to 16 + 120 + 384 = 520, the size of the distance arrays in the state.
    int32_t distanceAlphabet = 16 + s->direct + (48 << s->postfix);
    FillDistanceCodes(s, distanceAlphabet);
    if (!ReadGroup(s, s->literalTrees, 256, s->literalCodes) ||
        !ReadGroup(s, s->category[1].types, 704, s->commandCodes) ||
        !ReadGroup(s, s->distanceTrees, distanceAlphabet, s->distanceCodes))
        return ZDecodeStatus::Malformed;
    return r->error ? ZDecodeStatus::Malformed : ZDecodeStatus::Done;
}
