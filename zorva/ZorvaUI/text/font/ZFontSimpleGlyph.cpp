// Simple glyphs: flags and coordinates decoded, then each contour emitted
// from its first on-curve point with the implied midpoints made explicit.
#include "ZAlloc.h"
#include "ZFontBytes.h"
#include "ZFontPointWalk.h"

namespace {

constexpr uint8_t kOnCurve = 0x01, kXShort = 0x02, kYShort = 0x04, kRepeat = 0x08;
constexpr uint8_t kXSame = 0x10, kYSame = 0x20;

struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
};

// Expands the flags to one per point. A flag with kRepeat is followed by a count of extra copies,
// so a count of 3 covers four points; copies beyond the last point are dropped.
bool ReadFlags(Cursor* c, uint8_t* flags, int32_t count) {
    for (int32_t i = 0; i < count;) {
        if (c->p >= c->end) return false;
        uint8_t f = *c->p++;
        flags[i++] = f;
        if (!(f & kRepeat)) continue;
        if (c->p >= c->end) return false;
        for (int32_t n = *c->p++; n > 0 && i < count; n--)
            flags[i++] = f;
    }
    return true;
}

// One axis: short deltas carry their sign in `same`, long ones are 16-bit.
bool ReadAxis(Cursor* c, const uint8_t* flags, int16_t* v, int32_t count, uint8_t shortBit,
              uint8_t sameBit) {
    // Unsigned so that a sum of deltas past the 16-bit range wraps instead of overflowing.
    uint16_t at = 0;
    for (int32_t i = 0; i < count; i++) {
        uint8_t f = flags[i];
        if (f & shortBit) {
            if (c->p >= c->end) return false;
            uint8_t d = *c->p++;
            at = uint16_t(f & sameBit ? at + d : at - d);
        } else if (!(f & sameBit)) {
            if (c->end - c->p < 2) return false;
            at = uint16_t(at + ZFontU16(c->p));
            c->p += 2;
        }
        v[i] = int16_t(at);
    }
    return true;
}

// Three parallel arrays, one entry per point, all inside the single block that ZFontSimplePoints
// allocates and frees.
struct Decoded {
    uint8_t* flags;
    int16_t* x;
    int16_t* y;
};

void Put(ZGlyphPoint* out, int32_t* n, int32_t x, int32_t y, uint8_t kind) {
    out[(*n)++] = ZGlyphPoint{int16_t(x), int16_t(y), kind};
}

// Emits contour [s, e]; false when its end lies before its start or past
// the points.
bool EmitContour(const Decoded& d, int32_t s, int32_t e, int32_t points, ZGlyphPoint* out,
                 int32_t* n) {
    if (e < s || e >= points) return false;
    int32_t len = e - s + 1, first = s;
    while (first <= e && !(d.flags[first] & kOnCurve))
        first++;
    if (first > e) first = s;
    Put(out, n, d.x[first], d.y[first], kZGlyphStart);
    int32_t prev = first;
    // k runs up to len so that the walk wraps round and ends on first again, which gives a curve
    // at the end of the contour its end point. With s = 4, e = 7 and first = 5, j takes 6, 7, 4,
    // 5.
    for (int32_t k = 1; k <= len; k++) {
        int32_t j = s + (first - s + k) % len;
        bool on = d.flags[j] & kOnCurve;
        // Two control points in a row imply an on-curve point halfway between them: (0, 10) and
        // (20, 10) yield (10, 10). Emitting it gives each of the two curves its own end.
        if (!on && !(d.flags[prev] & kOnCurve))
            Put(out, n, (d.x[prev] + d.x[j]) / 2, (d.y[prev] + d.y[j]) / 2, kZGlyphOn);
        Put(out, n, d.x[j], d.y[j], on ? kZGlyphOn : kZGlyphControl);
        prev = j;
    }
    return true;
}

int32_t Emit(const uint8_t* g, int32_t contours, const Decoded& d, int32_t points,
             ZGlyphPoint** out) {
    // A contour emits one start and at most two records per point, so contours + 2 * points is the
    // upper bound, and this leaves four to spare. It holds because EmitContour rejects end indices
    // that go backwards or past the points, so no point is emitted for two contours.
    uint64_t room = uint64_t(contours) + 2ull * (points - 1) + 6;
    auto* list = static_cast<ZGlyphPoint*>(ZMalloc(room * sizeof(ZGlyphPoint)));
    if (!list) return 0;
    int32_t n = 0, start = 0;
    for (int32_t c = 0; c < contours; c++) {
        int32_t end = ZFontU16(g + 10 + 2 * c);
        if (!EmitContour(d, start, end, points, list, &n)) {
            ZFree(list);
            return 0;
        }
        start = end + 1;
    }
    *out = list;
    return n;
}

} // namespace

int32_t ZFontSimplePoints(const uint8_t* g, uint32_t length, ZGlyphPoint** out) {
    *out = nullptr;
    int32_t contours = ZFontS16(g);
    // The end indices follow the ten header bytes, then the instruction length and the
    // instructions, which are skipped. Two contours put the length at byte 14 and the flags at 16
    // plus that length.
    uint64_t header = 10 + 2ull * contours;
    if (contours < 1 || !ZFontFits(header, 2, length)) return 0;
    uint64_t flagsAt = header + 2 + ZFontU16(g + header);
    if (flagsAt > length) return 0;
    int32_t points = ZFontU16(g + header - 2) + 1;
    // Five bytes a point: two for x, two for y and one for the flag.
    auto* block = static_cast<uint8_t*>(ZMalloc(uint64_t(points) * 5));
    if (!block) return 0;
    // Coordinates first: they need 2-byte alignment.
    auto* xy = reinterpret_cast<int16_t*>(block);
    Decoded d{block + 4 * points, xy, xy + points};
    Cursor c{g + flagsAt, g + length};
    int32_t n = 0;
    // The stored order is flags, x, y without any offsets between them, so each reader starts
    // where the cursor was left and the calls cannot be reordered. If one runs out of data, n
    // stays 0 and *out null.
    if (ReadFlags(&c, d.flags, points) && ReadAxis(&c, d.flags, d.x, points, kXShort, kXSame) &&
        ReadAxis(&c, d.flags, d.y, points, kYShort, kYSame))
        n = Emit(g, contours, d, points, out);
    ZFree(block);
    return n;
}
