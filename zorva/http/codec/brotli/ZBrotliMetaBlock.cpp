// The header of a compressed meta-block: block categories, distance
// parameters, context modes and maps, and the prefix code groups.
#include "ZBrotliInternal.h"

namespace {

bool ReadCategory(ZBrotliState* s, ZBrotliBlockCategory* c) {
    ZBrotliBitReader* r = &s->in;
    c->types = int32_t(ZBrotliReadVarLenUint8(r)) + 1;
    c->current = 0;
    c->previous = 1;
    c->left = 1u << 24;
    c->typeCode.valid = c->countCode.valid = false;
    if (c->types < 2) return !r->error;
    if (!ZBrotliReadPrefixCode(r, c->types + 2, &s->arena, &c->typeCode) ||
        !ZBrotliReadPrefixCode(r, 26, &s->arena, &c->countCode))
        return false;
    c->left = ZBrotliReadBlockCount(r, s->arena.entries + c->countCode.offset);
    return !r->error;
}

bool ReadGroup(ZBrotliState* s, int32_t count, int32_t alphabet, ZBrotliPrefixTable* codes) {
    for (int32_t i = 0; i < count; i++)
        if (!ZBrotliReadPrefixCode(&s->in, alphabet, &s->arena, &codes[i])) return false;
    return true;
}

} // namespace

ZDecodeStatus ZBrotliReadMetaBlockHeader(ZBrotliState* s) {
    ZBrotliBitReader* r = &s->in;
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
    int32_t distanceAlphabet = 16 + s->direct + (48 << s->postfix);
    if (!ReadGroup(s, s->literalTrees, 256, s->literalCodes) ||
        !ReadGroup(s, s->category[1].types, 704, s->commandCodes) ||
        !ReadGroup(s, s->distanceTrees, distanceAlphabet, s->distanceCodes))
        return ZDecodeStatus::Malformed;
    return r->error ? ZDecodeStatus::Malformed : ZDecodeStatus::Done;
}
