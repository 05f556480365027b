/*
 * Derives the ECDSA nonce k of RFC 6979 from the private key and the message hash. Generate checks
 * the arguments, brings key and hash to the byte width of q, seeds an HMAC generator with both,
 * and draws candidates until one lies in 1 to q - 1. GenerateK and GenerateKWithExtra differ only
 * in the extra bytes fed to the seed.
 */
#include "ZRfc6979.h"

#include "ZConstTime.h"
#include "ZHmac.h"
#include "ZSecureZero.h"

namespace ZRfc6979 {

namespace {

constexpr int32_t kMaxOrder = 72;
constexpr int32_t kMaxHash = 64;

// One HMAC over the selected hash, keyed with the DRBG's current K.
struct Mac {
    // 0 picks SHA-256, 1 SHA-384 and 2 SHA-512. hlen must be the matching digest size, since it is
    // also the length of K and V; both are set before Start.
    int32_t selector;
    int32_t hlen;
    ZHmac ctx256;
    ZHmac512 ctx512;

    void Start(const uint8_t* key) {
        if (selector == 0)
            ZHmac::Init(&ctx256, ZHashType::Sha256, key, hlen);
        else
            ZHmac512::Init(&ctx512, selector == 1 ? ZHashType::Sha384 : ZHashType::Sha512, key,
                           hlen);
    }
    void Update(const uint8_t* data, int32_t length) {
        // Lets an empty part be passed as null with length 0, as the reseed after a rejected
        // candidate does.
        if (length <= 0) return;
        if (selector == 0)
            ZHmac::Update(&ctx256, data, length);
        else
            ZHmac512::Update(&ctx512, data, length);
    }
    void Finish(uint8_t* out) {
        if (selector == 0)
            ZHmac::FinalSha256(&ctx256, out);
        else if (selector == 1)
            ZHmac512::FinalSha384(&ctx512, out);
        else
            ZHmac512::FinalSha512(&ctx512, out);
    }
    void Wipe() {
        ZHmac::Wipe(&ctx256);
        ZHmac512::Wipe(&ctx512);
    }
};

struct Drbg {
    Mac mac;
    uint8_t k[kMaxHash];
    uint8_t v[kMaxHash];

    // K = HMAC_K(V || sep || parts...), V = HMAC_K(V)
    void Reseed(uint8_t sep, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen,
                const uint8_t* c, int32_t cLen) {
        mac.Start(k);
        mac.Update(v, mac.hlen);
        mac.Update(&sep, 1);
        mac.Update(a, aLen);
        mac.Update(b, bLen);
        mac.Update(c, cLen);
        mac.Finish(k);
        NextV();
    }
    void NextV() {
        mac.Start(k);
        mac.Update(v, mac.hlen);
        mac.Finish(v);
    }
};

bool Fail(uint8_t* out, int32_t rlen) {
    // rlen comes from the caller, so nothing is cleared when it is out of range.
    if (out && rlen >= 1 && rlen <= kMaxOrder) ZSecureZero(out, (uint64_t)rlen);
    return false;
}

// Counts from the first non-zero byte: {0x01, 0xFF} gives 8 * 1 + 1 = 9, and all zeros give 0.
int32_t BitLength(const uint8_t* q, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
        if (q[i]) {
            int32_t bits = 8;
            while (!(q[i] & 0x80 >> (8 - bits)))
                --bits;
            return 8 * (len - 1 - i) + bits;
        }
    }
    return 0;
}

// 1 when 0 < a < q (big-endian, rlen bytes); constant time.
uint32_t InRange(const uint8_t* a, const uint8_t* q, int32_t rlen) {
    uint32_t less = ZConstTimeLess(a, q, rlen);
    uint32_t zero = ZConstTimeIsZero(a, rlen) ? 1 : 0;
    return less & (zero ^ 1);
}

bool Generate(int32_t selector, const uint8_t* q, int32_t rlen, const uint8_t* x, int32_t xlen,
              const uint8_t* h1, int32_t hlen, const uint8_t* extra, int32_t elen, uint8_t* out) {
    if (!q || !x || !h1 || !out || xlen < 1 || hlen < 0 || elen < 0 || (elen > 0 && !extra) ||
        selector < 0 || selector > 2 || rlen < 1 || rlen > kMaxOrder)
        return Fail(out, rlen);
    int32_t qlen = BitLength(q, rlen);
    // Refuses q of 0 or 1 and a q with leading zero bytes, so rlen is exactly the width qlen
    // needs.
    if (qlen < 2 || rlen != (qlen + 7) / 8) return Fail(out, rlen);

    // int2octets(x): leading bytes beyond rlen must be zero.
    uint8_t xo[kMaxOrder] = {}, ho[kMaxOrder], tmp[kMaxOrder], t[kMaxOrder + kMaxHash];
    // Collects key bytes that do not fit in xo: with xlen 33 and rlen 32, byte 0 lands here. A
    // shorter key is right-aligned after zeros.
    uint8_t high = 0;
    for (int32_t i = 0; i < xlen; ++i) {
        int32_t at = i - (xlen - rlen);
        if (at < 0)
            high |= x[i];
        else
            xo[at] = x[i];
    }
    uint32_t keyOk = InRange(xo, q, rlen) & ZConstTime::Eq32(high, 0);

    // bits2octets(h1) = bits2int(h1) mod q, one conditional subtraction.
    Bits2Int(h1, hlen, qlen, rlen, ho);
    // Subtracts q into tmp; a final borrow of 1 means ho was already below q. Once is enough
    // because ho < 2^qlen <= 2q.
    uint32_t borrow = 0;
    for (int32_t i = rlen - 1; i >= 0; --i) {
        uint32_t d = (uint32_t)ho[i] - q[i] - borrow;
        tmp[i] = (uint8_t)d;
        borrow = (d >> 8) & 1;
    }
    ZConstTime::SelectBytes(borrow, ho, tmp, ho, rlen);

    Drbg d;
    d.mac.selector = selector;
    d.mac.hlen = selector == 0 ? 32 : selector == 1 ? 48 : 64;
    for (int32_t i = 0; i < kMaxHash; ++i) {
        d.k[i] = 0x00;
        d.v[i] = 0x01;
    }
    bool found = false;
    if (keyOk) {
        d.Reseed(0x00, xo, rlen, ho, rlen, extra, elen);
        d.Reseed(0x01, xo, rlen, ho, rlen, extra, elen);
        for (int candidate = 0; candidate < 128 && !found; ++candidate) {
            // After a rejection K and V advance with a zero byte and no other input, as the RFC
            // prescribes. The loop limit turns endless rejection into failure.
            if (candidate > 0) d.Reseed(0x00, nullptr, 0, nullptr, 0, nullptr, 0);
            // Whole blocks are written, so t is longer than rlen: 48 bytes from SHA-256 take two
            // blocks, 64 bytes, of which the first 48 are used.
            for (int32_t have = 0; have < rlen; have += d.mac.hlen) {
                d.NextV();
                for (int32_t i = 0; i < d.mac.hlen; ++i)
                    t[have + i] = d.v[i];
            }
            Bits2Int(t, rlen, qlen, rlen, tmp);
            found = InRange(tmp, q, rlen) != 0;
        }
    }
    if (found) {
        for (int32_t i = 0; i < rlen; ++i)
            out[i] = tmp[i];
    } else {
        Fail(out, rlen);
    }
    d.mac.Wipe();
    ZSecureZero(&d, sizeof d);
    ZSecureZero(xo, sizeof xo);
    ZSecureZero(ho, sizeof ho);
    ZSecureZero(tmp, sizeof tmp);
    ZSecureZero(t, sizeof t);
    return found;
}

} // namespace

void Bits2Int(const uint8_t* in, int32_t inLength, int32_t qlen, int32_t rlen, uint8_t* out) {
    int32_t take = inLength < rlen ? inLength : rlen;
    // Clearing comes before the copy, so in and out must not overlap.
    for (int32_t i = 0; i < rlen; ++i)
        out[i] = 0;
    for (int32_t i = 0; i < take; ++i)
        out[rlen - take + i] = in[i];
    // With qlen 521 and 66 input bytes the excess is 7 bits, shifted out at the low end; a 32-byte
    // hash has none and keeps its value.
    int32_t excess = take * 8 - qlen;
    if (excess <= 0) return;
    int32_t bytes = excess / 8, bits = excess % 8;
    // Runs from the last byte down, because each byte reads a lower position that must still hold
    // its old value.
    for (int32_t i = rlen - 1; i >= 0; --i)
        out[i] = i - bytes >= 0 ? out[i - bytes] : 0;
    if (bits) {
        for (int32_t i = rlen - 1; i >= 0; --i) {
            uint8_t prev = i > 0 ? out[i - 1] : 0;
            out[i] = (uint8_t)((out[i] >> bits) | (prev << (8 - bits)));
        }
    }
}

bool GenerateK(int32_t selector, const uint8_t* q, int32_t qLength, const uint8_t* x,
               int32_t xLength, const uint8_t* h1, int32_t hLength, uint8_t* out) {
    return Generate(selector, q, qLength, x, xLength, h1, hLength, nullptr, 0, out);
}

// With extraLength 0 this gives the same k as GenerateK.
bool GenerateKWithExtra(int32_t selector, const uint8_t* q, int32_t qLength, const uint8_t* x,
                        int32_t xLength, const uint8_t* h1, int32_t hLength, const uint8_t* extra,
                        int32_t extraLength, uint8_t* out) {
    return Generate(selector, q, qLength, x, xLength, h1, hLength, extra, extraLength, out);
}

} // namespace ZRfc6979
