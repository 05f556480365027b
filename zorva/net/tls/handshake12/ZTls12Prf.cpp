// The TLS 1.2 PRF (RFC 5246 section 5) and the secrets made with it.
#include "ZTls12.h"

#include "ZHmac.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

// Stretches a secret, a label and a seed into as many bytes as the caller asks for, and builds the
// handshake's derived values on that. PHash does the work for both hashes, Prf picks between them,
// and MasterSecret, KeyExpansion and FinishedVerifyData differ only in label, seed and output
// length. The sha384 flag has to be the same through one handshake, since the master secret feeds
// the later two. The constant bounds label plus seed, which share one stack buffer.
constexpr int32_t kMaxLabelSeed = 512;

using HmacFn = void (*)(const void* key, int32_t keyLength, const void* data, int32_t length,
                        uint8_t* out);

// P_hash: A(i) = HMAC(secret, A(i-1)), output HMAC(secret, A(i) || label || seed).
bool PHash(HmacFn hmac, int32_t hashLength, const uint8_t* secret, int32_t secretLength,
           const char* label, const uint8_t* seed, int32_t seedLength, uint8_t* out,
           int32_t outLength) {
    int32_t labelLength = label ? int32_t(strlen(label)) : 0;
    if (!out || outLength < 0 || seedLength < 0 || (seedLength > 0 && !seed) ||
        (secretLength > 0 && !secret) || secretLength < 0 ||
        labelLength + seedLength > kMaxLabelSeed)
        return false;
    // A(i) fills the first hashLength bytes and label and seed follow directly, so one contiguous
    // range can be hashed for each output block. The 64 bytes in front are enough for either hash,
    // 32 or 48.
    uint8_t buffer[64 + kMaxLabelSeed], block[64];
    uint8_t* labelSeed = buffer + hashLength;
    memcpy(labelSeed, label, size_t(labelLength));
    if (seedLength > 0) memcpy(labelSeed + labelLength, seed, size_t(seedLength));
    int32_t labelSeedLength = labelLength + seedLength;
    // The input starts behind the slot being written, so label and seed survive for the rounds
    // below.
    hmac(secret, secretLength, labelSeed, labelSeedLength, buffer); // A(1)
    // With SHA-256 and 72 bytes wanted, the rounds copy 32, 32 and 8 bytes. A length of zero
    // copies nothing and still succeeds.
    for (int32_t done = 0; done < outLength; done += hashLength) {
        hmac(secret, secretLength, buffer, hashLength + labelSeedLength, block);
        int32_t take = outLength - done < hashLength ? outLength - done : hashLength;
        memcpy(out + done, block, size_t(take));
        // Must come after the output block, which needs the current A(i). Only the first
        // hashLength bytes change.
        hmac(secret, secretLength, buffer, hashLength, buffer); // A(i + 1)
    }
    ZSecureZero(buffer, sizeof buffer);
    ZSecureZero(block, sizeof block);
    return true;
}

} // namespace

bool ZTls12::PrfSha256(const uint8_t* secret, int32_t secretLength, const char* label,
                       const uint8_t* seed, int32_t seedLength, uint8_t* out, int32_t outLength) {
    return PHash(ZHmac::Sha256, 32, secret, secretLength, label, seed, seedLength, out, outLength);
}

bool ZTls12::PrfSha384(const uint8_t* secret, int32_t secretLength, const char* label,
                       const uint8_t* seed, int32_t seedLength, uint8_t* out, int32_t outLength) {
    return PHash(ZHmac::Sha384, 48, secret, secretLength, label, seed, seedLength, out, outLength);
}

bool ZTls12::Prf(bool sha384, const uint8_t* secret, int32_t secretLength, const char* label,
                 const uint8_t* seed, int32_t seedLength, uint8_t* out, int32_t outLength) {
    return sha384 ? PrfSha384(secret, secretLength, label, seed, seedLength, out, outLength)
                  : PrfSha256(secret, secretLength, label, seed, seedLength, out, outLength);
}

namespace {

// The order of the two randoms matters: the master secret takes the client's first, the key
// expansion the server's first. Swapping them gives keys the peer doesn't share.
bool TwoRandoms(bool sha384, const uint8_t* secret, int32_t secretLength, const char* label,
                const uint8_t first[32], const uint8_t second[32], uint8_t* out,
                int32_t outLength) {
    uint8_t seed[64];
    memcpy(seed, first, 32);
    memcpy(seed + 32, second, 32);
    return ZTls12::Prf(sha384, secret, secretLength, label, seed, 64, out, outLength);
}

} // namespace

bool ZTls12::MasterSecret(bool sha384, const uint8_t* preMaster, int32_t length,
                          const uint8_t clientRandom[32], const uint8_t serverRandom[32],
                          uint8_t out[48]) {
    return TwoRandoms(sha384, preMaster, length, "master secret", clientRandom, serverRandom, out,
                      48);
}

// Fills 2 * keyLength + 8 bytes of out: two keys, then two 4-byte salts. That is 40 bytes for
// 16-byte keys and 72 for 32-byte keys; GCM needs no separate MAC keys.
bool ZTls12::KeyExpansion(bool sha384, const uint8_t master[48], const uint8_t serverRandom[32],
                          const uint8_t clientRandom[32], int32_t keyLength, uint8_t* out) {
    if (keyLength != 16 && keyLength != 32) return false;
    return TwoRandoms(sha384, master, 48, "key expansion", serverRandom, clientRandom, out,
                      2 * keyLength + 8);
}

// The caller's transcriptHash must hold 48 bytes with sha384 and 32 without, as that many are
// read.
bool ZTls12::FinishedVerifyData(bool sha384, const uint8_t master[48], bool client,
                                const uint8_t* transcriptHash, uint8_t out[12]) {
    return Prf(sha384, master, 48, client ? "client finished" : "server finished", transcriptHash,
               sha384 ? 48 : 32, out, 12);
}
