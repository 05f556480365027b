/*
 * Derives keys with HKDF over HMAC: extract turns a salt and input key material into a fixed-size
 * key, and expand stretches such a key to the requested length. The label functions first encode
 * the TLS 1.3 label structure and pass it to expand as the info. One expand template serves both
 * HMAC families, chosen by a small traits struct. A failure past the first size checks leaves
 * zeros in the output, not stale bytes.
 */
#include "ZHkdf.h"

#include "ZAlloc.h"
#include "ZHmac.h"
#include "ZMemOverlap.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

constexpr int32_t kMaxInfo = 1 << 24;
constexpr int32_t kStackInfo = 512;

// Both HMAC families share the expand loop.
struct Hmac64 {
    using Key = ZHmacKey;
    using Ctx = ZHmac;
};
struct Hmac128 {
    using Key = ZHmac512Key;
    using Ctx = ZHmac512;
};

template <typename H>
int32_t ExpandWith(ZHashType type, int32_t h, const uint8_t* prk, const void* info, int32_t m,
                   uint8_t* out, int32_t L) {
    // 255 blocks is the HKDF limit, as the block counter is a single byte. A failure here leaves
    // out untouched, because L has not yet been accepted as a size to clear.
    if (out == nullptr || L <= 0 || h <= 0 || h > 64 || L > 255 * h) return 0;
    size_t outSize = static_cast<size_t>(L);
    typename H::Key key;
    // h must also equal the digest length that the key reports, since t is written and fed back h
    // bytes at a time.
    if (prk == nullptr || m < 0 || m > kMaxInfo || (info == nullptr && m > 0) ||
        !H::Key::Set(&key, type, prk, h) || key.digestLength != h) {
        H::Key::Wipe(&key);
        ZSecureZero(out, outSize);
        return 0;
    }
    // Output blocks are written while the info is still read for the next one.
    const uint8_t* in = static_cast<const uint8_t*>(info);
    uint8_t stackCopy[kStackInfo];
    uint8_t* heapCopy = nullptr;
    if (m > 0 && ZMemOverlaps(info, m, out, L)) {
        uint8_t* copy = stackCopy;
        if (m > kStackInfo) {
            copy = heapCopy = static_cast<uint8_t*>(ZMalloc(static_cast<uint64_t>(m)));
            if (heapCopy == nullptr) {
                H::Key::Wipe(&key);
                ZSecureZero(out, outSize);
                return 0;
            }
        }
        memcpy(copy, info, static_cast<size_t>(m));
        in = copy;
    }
    uint8_t t[64];
    typename H::Ctx ctx;
    size_t written = 0;
    // Block i is the HMAC of the previous block, the info and the byte i; the first has no
    // previous block. With h = 32 and L = 80, three blocks give 32, 32 and 16 bytes. At the limit
    // i reaches 255 and the loop ends before its wrapped value is used.
    for (uint8_t i = 1; written < outSize; ++i) {
        // Each block restarts from the prepared key, so prk is set up only once.
        H::Ctx::StartWithKey(&ctx, &key);
        if (i > 1) H::Ctx::Update(&ctx, t, h);
        H::Ctx::Update(&ctx, in, m);
        H::Ctx::Update(&ctx, &i, 1);
        H::Ctx::Final(&ctx, key.type, t, h);
        size_t take =
            outSize - written < static_cast<size_t>(h) ? outSize - written : static_cast<size_t>(h);
        memcpy(out + written, t, take);
        written += take;
    }
    ZSecureZero(t, sizeof t);
    H::Ctx::Wipe(&ctx);
    H::Key::Wipe(&key);
    // stackCopy holds data only when it served as the info, and then only in its first m bytes.
    if (in == stackCopy) ZSecureZero(stackCopy, static_cast<size_t>(m));
    if (heapCopy != nullptr) {
        ZSecureZero(heapCopy, static_cast<size_t>(m));
        ZFree(heapCopy);
    }
    return L;
}

template <int32_t (*ExpandFn)(ZHashType, int32_t, const uint8_t*, const void*, int32_t, uint8_t*,
                              int32_t)>
int32_t ExpandLabel(ZHashType type, int32_t h, const uint8_t* secret, const char* label,
                    const void* context, int32_t c, uint8_t* out, int32_t L) {
    if (out == nullptr || L < 1 || L > 255 * h) return 0;
    uint8_t hkdfLabel[ZHkdf::kMaxHkdfLabel];
    int32_t n = ZHkdf::BuildLabel(L, label, context, c, hkdfLabel);
    if (n == 0) {
        ZSecureZero(out, static_cast<uint64_t>(L));
        return 0;
    }
    int32_t result = ExpandFn(type, h, secret, hkdfLabel, n, out, L);
    ZSecureZero(hkdfLabel, static_cast<size_t>(n));
    return result;
}

} // namespace

namespace ZHkdf {

int32_t BuildLabel(int32_t L, const char* label, const void* context, int32_t c, uint8_t* out) {
    if (label == nullptr || out == nullptr || c < 0 || c > kMaxContext ||
        (context == nullptr && c > 0))
        return 0;
    int32_t n = 0;
    // Reads at most kMaxLabel + 1 characters, so an overlong label is rejected without scanning to
    // its end.
    while (n <= kMaxLabel && label[n] != '\0')
        ++n;
    if (n < 1 || n > kMaxLabel) return 0;
    // The layout is L in two bytes, a length byte with the prefixed label, and a length byte with
    // the context. Label "key", no context and L = 16 give 00 10 09, "tls13 key" and 00, 13 bytes
    // in all.
    out[0] = static_cast<uint8_t>(L >> 8);
    out[1] = static_cast<uint8_t>(L);
    out[2] = static_cast<uint8_t>(6 + n);
    memcpy(out + 3, "tls13 ", 6);
    memcpy(out + 9, label, static_cast<size_t>(n));
    out[9 + n] = static_cast<uint8_t>(c);
    if (c > 0) memcpy(out + 10 + n, context, static_cast<size_t>(c));
    return 10 + n + c;
}

int32_t Expand(ZHashType type, int32_t h, const uint8_t* prk, const void* info, int32_t m,
               uint8_t* out, int32_t L) {
    return ExpandWith<Hmac64>(type, h, prk, info, m, out, L);
}

int32_t Expand512(ZHashType type, int32_t h, const uint8_t* prk, const void* info, int32_t m,
                  uint8_t* out, int32_t L) {
    return ExpandWith<Hmac128>(type, h, prk, info, m, out, L);
}

int32_t ExpandLabelSha256(const uint8_t secret[32], const char* label, const void* context,
                          int32_t c, uint8_t* out, int32_t L) {
    return ExpandLabel<Expand>(ZHashType::Sha256, 32, secret, label, context, c, out, L);
}

int32_t ExpandLabelSha384(const uint8_t secret[48], const char* label, const void* context,
                          int32_t c, uint8_t* out, int32_t L) {
    return ExpandLabel<Expand512>(ZHashType::Sha384, 48, secret, label, context, c, out, L);
}

bool ExtractSha256(const void* salt, int32_t s, const void* ikm, int32_t k, uint8_t out[32]) {
    if (out == nullptr) return false;
    if (s < 0 || k < 0 || (salt == nullptr && s > 0) || (ikm == nullptr && k > 0)) {
        ZSecureZero(out, 32);
        return false;
    }
    static const uint8_t kZeros[32] = {};
    // HKDF defines a missing salt as zeros of the digest length.
    ZHmac::Sha256(s > 0 ? salt : kZeros, s > 0 ? s : 32, ikm, k, out);
    return true;
}

bool ExtractSha384(const void* salt, int32_t s, const void* ikm, int32_t k, uint8_t out[48]) {
    if (out == nullptr) return false;
    if (s < 0 || k < 0 || (salt == nullptr && s > 0) || (ikm == nullptr && k > 0)) {
        ZSecureZero(out, 48);
        return false;
    }
    static const uint8_t kZeros[48] = {};
    ZHmac::Sha384(s > 0 ? salt : kZeros, s > 0 ? s : 48, ikm, k, out);
    return true;
}

} // namespace ZHkdf
