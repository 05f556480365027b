/*
 * Adapts three SHA-2 hashes to the two function-pointer shapes that the RSA code takes. Each hash
 * is wrapped in a helper that writes its whole digest as bytes; SHA-256 delivers bytes directly,
 * while the other two go through 64-bit words that are wiped after conversion. The PKCS#1
 * functions forward to these helpers, and the PSS ones go through a template that hashes into a
 * local buffer and copies out only as much as was asked for.
 */
#include "ZRsaDigest.h"

#include "ZSecureZero.h"
#include "ZSha256.h"
#include "ZSha512.h"

#include <cstring>

namespace {

// The SHA-512 family hands out host-order words; digests are their
// big-endian bytes.
void WordsToBytes(const uint64_t* words, int count, uint8_t* out) {
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b)
            out[8 * i + b] = uint8_t(words[i] >> (56 - 8 * b));
}

void Sha256Bytes(const uint8_t* data, int32_t length, uint8_t out[32]) {
    ZSha256::Hash(data, length, out);
}

void Sha384Bytes(const uint8_t* data, int32_t length, uint8_t out[48]) {
    uint64_t words[6];
    ZSha384::Hash(data, length, words);
    WordsToBytes(words, 6, out);
    ZSecureZero(words, sizeof words);
}

void Sha512Bytes(const uint8_t* data, int32_t length, uint8_t out[64]) {
    uint64_t words[8];
    ZSha512::Hash(data, length, words);
    WordsToBytes(words, 8, out);
    ZSecureZero(words, sizeof words);
}

// Size has to be the length that Hash writes: it caps the copy, and a larger value would hand out
// bytes of digest that were never set.
template <void (*Hash)(const uint8_t*, int32_t, uint8_t*), int32_t Size>
void Truncated(const uint8_t* data, int32_t length, uint8_t* out, int32_t outLength) {
    if (outLength <= 0) return;
    uint8_t digest[ZRsa::kMaxDigestBytes];
    Hash(data, length, digest);
    // With SHA-384, an outLength of 20 copies 20 bytes, and one of 64 copies 48 and leaves the
    // last 16 bytes of out as they were.
    memcpy(out, digest, size_t(outLength < Size ? outLength : Size));
    ZSecureZero(digest, sizeof digest);
}

} // namespace

namespace ZRsa {

// Each prefix must be passed with the digest function and length of the same hash, since the
// encoder copies it without looking inside.
const uint8_t kDigestInfoSha256[kDigestInfoPrefixBytes] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                           0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                           0x01, 0x05, 0x00, 0x04, 0x20};
const uint8_t kDigestInfoSha384[kDigestInfoPrefixBytes] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                           0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                           0x02, 0x05, 0x00, 0x04, 0x30};
const uint8_t kDigestInfoSha512[kDigestInfoPrefixBytes] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                                           0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                                           0x03, 0x05, 0x00, 0x04, 0x40};

void DigestSha256(const uint8_t* message, int32_t length, uint8_t* out) {
    Sha256Bytes(message, length, out);
}
void DigestSha384(const uint8_t* message, int32_t length, uint8_t* out) {
    Sha384Bytes(message, length, out);
}
void DigestSha512(const uint8_t* message, int32_t length, uint8_t* out) {
    Sha512Bytes(message, length, out);
}

void PssDigestSha256(const uint8_t* data, int32_t length, uint8_t* out, int32_t outLength) {
    Truncated<Sha256Bytes, 32>(data, length, out, outLength);
}
void PssDigestSha384(const uint8_t* data, int32_t length, uint8_t* out, int32_t outLength) {
    Truncated<Sha384Bytes, 48>(data, length, out, outLength);
}
void PssDigestSha512(const uint8_t* data, int32_t length, uint8_t* out, int32_t outLength) {
    Truncated<Sha512Bytes, 64>(data, length, out, outLength);
}

} // namespace ZRsa
