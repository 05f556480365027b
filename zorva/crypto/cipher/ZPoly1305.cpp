// Poly1305: buffering, the 44-bit-limb block function and finalisation.
#include "ZPoly1305.h"

#include "ZConstTime.h"
#include "ZCpu.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kM44 = (1ull << 44) - 1;
constexpr uint64_t kM42 = (1ull << 42) - 1;
constexpr uint32_t kM26 = (1u << 26) - 1;

inline uint32_t Load32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline uint64_t Load64(const uint8_t* p) {
    return Load32(p) | (uint64_t)Load32(p + 4) << 32;
}

// Five 26-bit limbs (each may run a little over) to 44/44/42 bits.
inline void To44(const uint32_t l[5], uint64_t out[3]) {
    // Limb 2 starts at bit 52, which is 44 + 8, and limb 3 at bit 78, which is 44 + 34. Adding
    // instead of OR-ing lets the excess of an overfull limb carry upwards.
    uint64_t t = l[0] + ((uint64_t)l[1] << 26);
    out[0] = t & kM44;
    t = (t >> 44) + ((uint64_t)l[2] << 8) + ((uint64_t)l[3] << 34);
    out[1] = t & kM44;
    out[2] = (t >> 44) + ((uint64_t)l[4] << 16);
}

inline void From44(const uint64_t in[3], uint32_t l[5]) {
    l[0] = (uint32_t)in[0] & kM26;
    // Limb 1 covers bits 26 to 51: 18 bits from in[0] and 8 from in[1].
    l[1] = (uint32_t)((in[0] >> 26) | (in[1] << 18)) & kM26;
    l[2] = (uint32_t)(in[1] >> 8) & kM26;
    l[3] = (uint32_t)((in[1] >> 34) | (in[2] << 10)) & kM26;
    l[4] = (uint32_t)(in[2] >> 16);
}

} // namespace

void ZPoly1305::Init(ZPoly1305* st, const uint8_t key[32]) {
    if (st == nullptr) return;
    memset(st, 0, sizeof *st);
    if (key == nullptr) {
        st->flags = kError;
        return;
    }
    uint32_t t0 = Load32(key), t1 = Load32(key + 4), t2 = Load32(key + 8), t3 = Load32(key + 12);
    // The clamp of RFC 8439, applied while splitting into 26-bit limbs.
    st->r[0] = t0 & 0x3ffffff;
    st->r[1] = ((t0 >> 26) | (t1 << 6)) & 0x3ffff03;
    st->r[2] = ((t1 >> 20) | (t2 << 12)) & 0x3ffc0ff;
    st->r[3] = ((t2 >> 14) | (t3 << 18)) & 0x3f03fff;
    st->r[4] = (t3 >> 8) & 0x00fffff;
    for (int i = 0; i < 4; i++)
        st->s[i] = Load32(key + 16 + 4 * i);
}

// Works on a 44-bit copy of h and writes it back once at the end. Trailing bytes short of a block
// are ignored, so callers pass multiples of 16.
void ZPoly1305::Blocks(ZPoly1305* st, const uint8_t* data, uint64_t length, bool fullBlock) {
    uint64_t r[3], h[3];
    To44(st->r, r);
    To44(st->h, h);
    // Products such as h[1] * r[2] have weight 2^132, which is 4 * 2^130 and so 4 * 5 = 20 modulo
    // 2^130 - 5.
    const uint64_t s1 = r[1] * 20, s2 = r[2] * 20;
    // Bit 128 of the block is bit 40 of the top limb, which starts at bit 88. Final passes false
    // because its padding already contains the marking 1 byte.
    const uint64_t hibit = fullBlock ? 1ull << 40 : 0;
    for (; length >= 16; data += 16, length -= 16) {
        uint64_t t0 = Load64(data), t1 = Load64(data + 8);
        h[0] += t0 & kM44;
        h[1] += ((t0 >> 44) | (t1 << 20)) & kM44;
        h[2] += ((t1 >> 24) & kM42) | hibit;
        u128 d0 = (u128)h[0] * r[0] + (u128)h[1] * s2 + (u128)h[2] * s1;
        u128 d1 = (u128)h[0] * r[1] + (u128)h[1] * r[0] + (u128)h[2] * s2;
        u128 d2 = (u128)h[0] * r[2] + (u128)h[1] * r[1] + (u128)h[2] * r[0];
        uint64_t c = (uint64_t)(d0 >> 44);
        h[0] = (uint64_t)d0 & kM44;
        d1 += c;
        c = (uint64_t)(d1 >> 44);
        h[1] = (uint64_t)d1 & kM44;
        d2 += c;
        c = (uint64_t)(d2 >> 42);
        h[2] = (uint64_t)d2 & kM42;
        // A carry out of bit 130 re-enters at the bottom times 5. h[1] may stay slightly above 44
        // bits, which the 128-bit products of the next round absorb.
        h[0] += c * 5;
        c = h[0] >> 44;
        h[0] &= kM44;
        h[1] += c;
    }
    uint64_t c = h[1] >> 44;
    h[1] &= kM44;
    h[2] += c;
    c = h[2] >> 42;
    h[2] &= kM42;
    h[0] += c * 5;
    c = h[0] >> 44;
    h[0] &= kM44;
    h[1] += c;
    From44(h, st->h);
    ZSecureZero(r, sizeof r);
    ZSecureZero(h, sizeof h);
}

void ZPoly1305::Update(ZPoly1305* st, const uint8_t* data, int32_t length) {
    if (st == nullptr) return;
    if (length < 0 || (data == nullptr && length > 0)) {
        // The error sticks: UpdateBytes refuses a state with any flag set, and Final then gives a
        // zero tag.
        st->flags = kError;
        return;
    }
    if (length > 0) UpdateBytes(st, data, (uint64_t)length);
}

void ZPoly1305::UpdateBytes(ZPoly1305* st, const uint8_t* data, uint64_t length) {
    if (st == nullptr) return;
    if (st->flags != 0 || (data == nullptr && length > 0)) {
        st->flags = kError;
        return;
    }
    if (length == 0) return;
    if (st->buffered < 0 || st->buffered > 15) st->buffered = 0;
    if (st->buffered > 0) {
        // With 10 bytes buffered and 30 arriving, 6 complete the block, 16 go straight to Blocks
        // and the last 8 are buffered.
        uint64_t take = 16 - (uint64_t)st->buffered;
        if (take > length) take = length;
        memcpy(st->buffer + st->buffered, data, take);
        st->buffered += (int32_t)take;
        data += take;
        length -= take;
        if (st->buffered < 16) return;
        Blocks(st, st->buffer, 16, true);
        st->buffered = 0;
    }
    uint64_t whole = length & ~15ull;
    uint64_t done = 0;
    // BlocksAvx2 updates the same 26-bit h and returns the bytes it consumed, in groups of 64. Of
    // 208 whole bytes it takes 192 and Blocks the other 16; if it returns 0, Blocks takes
    // everything.
    if (whole >= 128 && ZCpu::HasAvx2()) done = BlocksAvx2(st->h, st, data, whole);
    if (whole > done) Blocks(st, data + done, whole - done, true);
    uint64_t rest = length - whole;
    if (rest > 0) {
        memcpy(st->buffer, data + whole, rest);
        st->buffered = (int32_t)rest;
    }
}

void ZPoly1305::Final(ZPoly1305* st, uint8_t tag[16]) {
    if (st == nullptr) {
        if (tag != nullptr) memset(tag, 0, 16);
        return;
    }
    if (tag == nullptr || (st->flags & (kFinalBlock | kError)) != 0) {
        if (tag != nullptr) memset(tag, 0, 16);
        Wipe(st);
        return;
    }
    if (st->buffered > 0 && st->buffered < 16) {
        // A 13-byte tail gets a 1 at index 13 and zeros at 14 and 15, so messages differing only
        // in trailing zeros do not collide.
        st->buffer[st->buffered] = 1;
        memset(st->buffer + st->buffered + 1, 0, 15 - (size_t)st->buffered);
        st->flags = kFinalBlock;
        Blocks(st, st->buffer, 16, false);
    }

    uint32_t h0 = st->h[0], h1 = st->h[1], h2 = st->h[2], h3 = st->h[3], h4 = st->h[4];
    // Blocks leaves h only partially reduced, so carries run once round the limbs, the top one
    // wrapping times 5, before the comparison with the modulus.
    uint32_t c = h1 >> 26;
    h1 &= kM26;
    h2 += c;
    c = h2 >> 26;
    h2 &= kM26;
    h3 += c;
    c = h3 >> 26;
    h3 &= kM26;
    h4 += c;
    c = h4 >> 26;
    h4 &= kM26;
    h0 += c * 5;
    c = h0 >> 26;
    h0 &= kM26;
    h1 += c;

    // g = h + 5 - 2^130; keep g when it is not negative.
    uint32_t g0 = h0 + 5;
    c = g0 >> 26;
    g0 &= kM26;
    uint32_t g1 = h1 + c;
    c = g1 >> 26;
    g1 &= kM26;
    uint32_t g2 = h2 + c;
    c = g2 >> 26;
    g2 &= kM26;
    uint32_t g3 = h3 + c;
    c = g3 >> 26;
    g3 &= kM26;
    uint32_t g4 = h4 + c - (1u << 26);
    // A negative g4 has bit 31 set, giving mask 0 and keeping h; otherwise the mask is all ones
    // and picks g. For h = 2^130 - 5 the carries run through to g4 = 0, so g is chosen and the
    // result is 0.
    uint32_t useG = ZConstTime::Barrier32((g4 >> 31) - 1);
    h0 = (h0 & ~useG) | (g0 & useG);
    h1 = (h1 & ~useG) | (g1 & useG);
    h2 = (h2 & ~useG) | (g2 & useG);
    h3 = (h3 & ~useG) | (g3 & useG);
    h4 = (h4 & ~useG) | (g4 & useG);

    // Repacks the limbs into 32-bit words. The shift of h4 drops bits 128 and 129, as the tag is
    // taken modulo 2^128.
    uint32_t w[4] = {h0 | (h1 << 26), (h1 >> 6) | (h2 << 20), (h2 >> 12) | (h3 << 14),
                     (h3 >> 18) | (h4 << 8)};
    uint64_t f = 0;
    for (int i = 0; i < 4; i++) {
        // f carries from word to word in its upper half; the carry out of the last word is
        // discarded.
        f += (uint64_t)w[i] + st->s[i];
        for (int b = 0; b < 4; b++)
            tag[4 * i + b] = (uint8_t)(f >> (8 * b));
        f >>= 32;
    }
    // The tag minus these words would give s, the second key half, so they are wiped too.
    ZSecureZero(w, sizeof w);
    Wipe(st);
}

void ZPoly1305::Wipe(ZPoly1305* st) {
    if (st != nullptr) ZSecureZero(st, sizeof *st);
}

bool ZPoly1305::TagEqual(const uint8_t* a, const uint8_t* b, int32_t length) {
    // An empty comparison counts as a mismatch, so a zero length cannot pass as a valid tag.
    if (a == nullptr || b == nullptr || length <= 0) return false;
    return ZConstTimeEqual(a, b, length);
}
