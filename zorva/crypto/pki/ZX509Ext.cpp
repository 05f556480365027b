/*
 * Finds and decodes certificate extensions in place. List answers the range of the whole extension
 * list and Next steps through such a range one Extension at a time, while Find does both to reach
 * a single id. The remaining functions interpret an Extension already read. Results point into the
 * certificate bytes, which must outlive them.
 */
#include "ZX509Ext.h"
#include "ZDer.h"
#include "ZX509.h"
#include "ZX509Walk.h"

#include <cstring>

namespace ZX509Ext {

bool List(const uint8_t* cert, int32_t length, const uint8_t** list, const uint8_t** end) {
    const uint8_t* tbs;
    int32_t tbsLength;
    const uint8_t* content;
    int32_t n;
    if (!ZX509::GetTbs(cert, length, &tbs, &tbsLength)) return false;
    if (!ZX509Walk::Whole(tbs, tbsLength, ZDer::kSequence, &content, &n)) return false;
    // The end is fixed now because the calls below reuse n.
    const uint8_t* tbsEnd = content + n;
    const uint8_t* cursor = ZX509Walk::FirstField(content, tbsEnd);
    if (!cursor) return false;
    uint8_t tag;
    const uint8_t* c;
    for (int32_t i = 0; i < 6; i++) {
        if (!ZDer::Next(&cursor, tbsEnd, &tag, &c, &n)) return false;
    }
    while (cursor < tbsEnd && (*cursor == 0x81 || *cursor == 0x82)) {
        if (!ZDer::Next(&cursor, tbsEnd, &tag, &c, &n)) return false;
    }
    // No extensions is a success with an empty range, so a loop from list to end simply does not
    // run.
    if (cursor == tbsEnd) {
        *list = *end = tbsEnd;
        return true;
    }
    if (!ZDer::Next(&cursor, tbsEnd, &tag, &c, &n) || tag != 0xA3 || cursor != tbsEnd) {
        return false;
    }
    const uint8_t* seq;
    int32_t seqLength;
    if (!ZX509Walk::Whole(c, n, ZDer::kSequence, &seq, &seqLength)) return false;
    *list = seq;
    *end = seq + seqLength;
    return true;
}

// Moves `cursor` past one extension; on false, `out` may be partly filled. `strict` concerns only
// the BOOLEAN: it demands one byte, 00 or FF, where otherwise anything but a single FF reads as
// not critical.
bool Next(const uint8_t** cursor, const uint8_t* end, bool strict, Extension* out) {
    uint8_t tag;
    const uint8_t* content;
    int32_t n;
    if (!ZDer::Next(cursor, end, &tag, &content, &n) || tag != ZDer::kSequence) return false;
    const uint8_t* inner = content;
    const uint8_t* innerEnd = content + n;
    if (!ZDer::Next(&inner, innerEnd, &tag, &out->oid, &out->oidLength) || tag != ZDer::kOid) {
        return false;
    }
    const uint8_t* c;
    int32_t cl;
    if (!ZDer::Next(&inner, innerEnd, &tag, &c, &cl)) return false;
    // An absent BOOLEAN means not critical, the DEFAULT in the standard.
    out->critical = false;
    if (tag == ZDer::kBoolean) {
        if (strict && (cl != 1 || (c[0] != 0x00 && c[0] != 0xFF))) return false;
        out->critical = cl == 1 && c[0] == 0xFF;
        if (!ZDer::Next(&inner, innerEnd, &tag, &c, &cl)) return false;
    }
    if (tag != ZDer::kOctetString || inner != innerEnd) return false;
    out->value = c;
    out->valueLength = cl;
    return true;
}

// Answers the first match and does not look for a second. False covers both an absent extension
// and one that cannot be read, and `out` may then hold a different extension.
bool Find(const uint8_t* cert, int32_t length, uint8_t id, int32_t firstField, int32_t lastField,
          Extension* out) {
    const uint8_t* field = nullptr;
    int32_t fieldLength = 0;
    uint8_t tag = 0;
    int32_t i = firstField;
    for (; i <= lastField; i++) {
        if (!ZX509::GetTbsField(cert, length, i, &field, &fieldLength, &tag)) return false;
        if (tag == 0xA3) break;
    }
    if (i > lastField) return false;
    const uint8_t* content;
    int32_t n;
    if (!ZX509Walk::Whole(field, fieldLength, 0xA3, &content, &n)) return false;
    const uint8_t* seq;
    int32_t seqLength;
    if (!ZX509Walk::Whole(content, n, ZDer::kSequence, &seq, &seqLength)) return false;
    const uint8_t* cursor = seq;
    const uint8_t* end = seq + seqLength;
    while (cursor < end) {
        if (!Next(&cursor, end, false, out)) return false;
        if (IsId(*out, id)) return true;
    }
    return false;
}

bool IsId(const Extension& e, uint8_t id) {
    return e.oidLength == 3 && e.oid[0] == 0x55 && e.oid[1] == 0x1D && e.oid[2] == id;
}

bool IsKnown(const Extension& e) {
    static const uint8_t kKnown[] = {14, 15, 17, 19, 30, 31, 32, 35, 37};
    for (uint8_t id : kKnown) {
        if (IsId(e, id)) return true;
    }
    return false;
}

// The first content byte counts the unused low bits of the last byte, which must be zero. For 05
// A0 the mask is 1F, A0 & 1F is 0, and `bits` becomes A0. A second byte of bits is accepted but
// not returned.
bool KeyUsageBits(const Extension& e, uint8_t* bits) {
    const uint8_t* c;
    int32_t n;
    if (!ZX509Walk::Whole(e.value, e.valueLength, ZDer::kBitString, &c, &n)) return false;
    if (n < 2 || n > 3 || c[0] > 7) return false;
    uint8_t unusedMask = static_cast<uint8_t>((1u << c[0]) - 1);
    if (c[n - 1] & unusedMask) return false;
    *bits = c[1];
    return true;
}

// Goes on after a match, so a malformed entry later in the list still fails the whole. A null
// `oid` checks the form alone. An empty list is refused before `found` is set.
static bool EkuWalk(const Extension& e, const uint8_t* oid, int32_t oidLength, bool* found) {
    const uint8_t* seq;
    int32_t n;
    if (!ZX509Walk::Whole(e.value, e.valueLength, ZDer::kSequence, &seq, &n) || n == 0) {
        return false;
    }
    const uint8_t* cursor = seq;
    const uint8_t* end = seq + n;
    *found = false;
    while (cursor < end) {
        uint8_t tag;
        const uint8_t* c;
        int32_t cl;
        if (!ZDer::Next(&cursor, end, &tag, &c, &cl) || tag != ZDer::kOid) return false;
        if (oid && cl == oidLength && memcmp(c, oid, cl) == 0) *found = true;
    }
    return true;
}

bool EkuValid(const Extension& e) {
    bool found;
    return EkuWalk(e, nullptr, 0, &found);
}

bool EkuHas(const Extension& e, const uint8_t* oid, int32_t oidLength) {
    bool found;
    // The order matters: `found` may be unset when the walk fails, and && then leaves it unread.
    return EkuWalk(e, oid, oidLength, &found) && found;
}

} // namespace ZX509Ext
