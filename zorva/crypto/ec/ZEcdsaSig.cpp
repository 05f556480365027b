/*
 * Parses and writes ECDSA signatures in DER, staging r and s in zero-padded scratch buffers that
 * are wiped before return. Decoding reads both INTEGERs, right-aligns them to the width and copies
 * them out only once both have passed; FromDer clears the outputs on failure. Encoding copies its
 * inputs first, strips leading zeros and adds a sign byte where the top bit is set.
 */
#include "ZEcdsaSig.h"

#include "ZConstTime.h"
#include "ZSecureZero.h"

namespace ZEcdsaSig {

namespace {

// Largest width whose content length still fits one byte: 2 * (124 + 1) + 4 = 254, while 125 would
// give 256.
constexpr int32_t kMaxWidth = 124;
constexpr int32_t kScratch = 128;

struct DerInt {
    const uint8_t* value; // content without a leading 0x00 sign byte
    int32_t length;
};

// Reads one INTEGER at der[pos]; it must end at or before `end`. Positive,
// minimally encoded, non-empty and short-form length only.
bool ReadInteger(const uint8_t* der, int32_t& pos, int32_t end, DerInt& out) {
    if (end - pos < 3 || der[pos] != 0x02) return false;
    int32_t len = der[pos + 1];
    // A length byte above 127 would announce the long form, so it is refused along with an empty
    // value or one running past `end`.
    if (len < 1 || len > 127 || len > end - pos - 2) return false;
    const uint8_t* v = der + pos + 2;
    if (v[0] & 0x80) return false;
    if (len == 1 && v[0] == 0) return false;
    // A leading zero is allowed only to keep the next byte from reading as a sign: 00 80 passes,
    // 00 7F does not.
    if (len > 1 && v[0] == 0 && !(v[1] & 0x80)) return false;
    pos += 2 + len;
    out.value = v[0] == 0 ? v + 1 : v;
    out.length = v[0] == 0 ? len - 1 : len;
    return true;
}

bool Decode(const uint8_t* der, int32_t length, uint8_t* r, uint8_t* s, int32_t width) {
    // Eight bytes is the least possible: a two-byte header and two three-byte INTEGERs. It also
    // makes der[2] readable below.
    if (length < 8 || der[0] != 0x30) return false;
    int32_t header, seqLen;
    if (der[1] < 0x80) {
        header = 2;
        seqLen = der[1];
    } else if (der[1] == 0x81 && der[2] >= 0x80) {
        header = 3;
        seqLen = der[2];
    } else {
        return false;
    }
    if (header + seqLen != length) return false;

    DerInt ri, si;
    int32_t pos = header;
    if (!ReadInteger(der, pos, length, ri) || pos >= length) return false;
    if (!ReadInteger(der, pos, length, si) || pos != length) return false;
    // Measured without the sign byte, so a 33-byte INTEGER starting 00 80 fits width 32.
    if (ri.length > width || si.length > width) return false;

    uint8_t rb[kScratch] = {}, sb[kScratch] = {};
    for (int32_t i = 0; i < ri.length; ++i)
        rb[width - ri.length + i] = ri.value[i];
    for (int32_t i = 0; i < si.length; ++i)
        sb[width - si.length + i] = si.value[i];
    bool ok = !ZConstTimeIsZero(rb, width) && !ZConstTimeIsZero(sb, width);
    if (ok) {
        for (int32_t i = 0; i < width; ++i) {
            r[i] = rb[i];
            s[i] = sb[i];
        }
    }
    ZSecureZero(rb, sizeof rb);
    ZSecureZero(sb, sizeof sb);
    return ok;
}

// Leading zeros skipped; 0 for an all-zero value.
int32_t Significant(const uint8_t* v, int32_t width, const uint8_t** start) {
    int32_t i = 0;
    while (i < width && v[i] == 0)
        ++i;
    *start = v + i;
    return width - i;
}

int32_t PutInteger(uint8_t* out, const uint8_t* v, int32_t len) {
    int32_t pad = (v[0] & 0x80) ? 1 : 0;
    int32_t pos = 0;
    out[pos++] = 0x02;
    out[pos++] = (uint8_t)(len + pad);
    if (pad) out[pos++] = 0x00;
    for (int32_t i = 0; i < len; ++i)
        out[pos++] = v[i];
    return pos;
}

} // namespace

bool FromDer(const uint8_t* der, int32_t length, uint8_t* r, uint8_t* s, int32_t width) {
    bool widthOk = width >= 1 && width <= kMaxWidth;
    bool ok = widthOk && r && s && der && Decode(der, length, r, s, width);
    if (!ok && widthOk) {
        if (r) ZSecureZero(r, (uint64_t)width);
        if (s) ZSecureZero(s, (uint64_t)width);
    }
    return ok;
}

bool FromDer256(const uint8_t* der, int32_t length, uint8_t* out) {
    // Checked here because out + 32 would no longer look null to FromDer.
    if (!out) return false;
    return FromDer(der, length, out, out + 32, 32);
}

int32_t ToDer(const uint8_t* r, const uint8_t* s, int32_t width, uint8_t* out) {
    if (!r || !s || !out || width < 1 || width > kMaxWidth) return 0;
    uint8_t rb[kScratch] = {}, sb[kScratch] = {};
    for (int32_t i = 0; i < width; ++i) {
        rb[i] = r[i];
        sb[i] = s[i];
    }
    const uint8_t *rv, *sv;
    int32_t rl = Significant(rb, width, &rv), sl = Significant(sb, width, &sv);
    int32_t total = 0;
    if (rl > 0 && sl > 0) {
        // The 4 covers two tags and two length bytes; at width 32 with both top bits set, content
        // is 33 + 33 + 4 = 70 and the whole signature 72 bytes.
        int32_t content = rl + ((rv[0] & 0x80) ? 1 : 0) + sl + ((sv[0] & 0x80) ? 1 : 0) + 4;
        out[total++] = 0x30;
        if (content >= 128) out[total++] = 0x81;
        out[total++] = (uint8_t)content;
        total += PutInteger(out + total, rv, rl);
        total += PutInteger(out + total, sv, sl);
    }
    ZSecureZero(rb, sizeof rb);
    ZSecureZero(sb, sizeof sb);
    return total;
}

int32_t ToDer256(const uint8_t* rs, uint8_t* out) {
    if (!out) return 0;
    if (!rs) {
        ZSecureZero(out, 72);
        return 0;
    }
    return ToDer(rs, rs + 32, 32, out);
}

} // namespace ZEcdsaSig
