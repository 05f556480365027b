/*
 * Builds a key encapsulation scheme on the PKE layer. Key generation packs all that decapsulation
 * will need into one dk, and decapsulation reads the parts back at the same offsets, so both must
 * keep to one layout. The exported entry points only forward to the internal ones, which check the
 * arguments, do the work and wipe their local secrets.
 */
#include "ZMlKem768.h"

#include "ZConstTime.h"
#include "ZKeccak.h"
#include "ZMemOverlap.h"
#include "ZMlKemPke.h"
#include "ZSecureZero.h"
#include "ZSha3.h"

#include <cstring>

namespace ZMlKem768 {

namespace {

// The 2400-byte dk holds s-hat at 0, ek at 1152, the hash at 1152 + 1184 = 2336 and z at 2368.
constexpr int kPkeKeyBytes = 1152;
constexpr int kHashAt = kPkeKeyBytes + kEncapsKeyBytes; // H(ek) inside dk
constexpr int kZAt = kHashAt + 32;                      // z inside dk

bool OverlapsSeeds(const uint8_t* out, int length, const uint8_t* d, const uint8_t* z) {
    return ZMemOverlaps(out, length, d, kSeedBytes) || ZMemOverlaps(out, length, z, kSeedBytes);
}

} // namespace

bool KeyGen(const uint8_t* d, const uint8_t* z, uint8_t* ek, uint8_t* dk) {
    return KeyGenInternal(d, z, ek, dk);
}

bool Decaps(const uint8_t* dk, const uint8_t* c, uint8_t* K) {
    return DecapsInternal(dk, c, K);
}

bool KeyGenInternal(const uint8_t* d, const uint8_t* z, uint8_t* ek, uint8_t* dk) {
    if (!d || !z || !ek || !dk) {
        if (ek && !OverlapsSeeds(ek, kEncapsKeyBytes, d, z)) memset(ek, 0, kEncapsKeyBytes);
        if (dk && !OverlapsSeeds(dk, kDecapsKeyBytes, d, z)) memset(dk, 0, kDecapsKeyBytes);
        return false;
    }
    // The finished ek is copied into dk below, so overlapping outputs would overwrite each other.
    if (ZMemOverlaps(ek, kEncapsKeyBytes, dk, kDecapsKeyBytes)) return false;
    // Local copies: the outputs may overlap the seeds.
    uint8_t seedD[kSeedBytes], seedZ[kSeedBytes];
    memcpy(seedD, d, kSeedBytes);
    memcpy(seedZ, z, kSeedBytes);
    PkeKeyGen(seedD, ek, dk);
    memcpy(dk + kPkeKeyBytes, ek, kEncapsKeyBytes);
    ZSha3::Sha256(ek, kEncapsKeyBytes, dk + kHashAt);
    memcpy(dk + kZAt, seedZ, kSeedBytes);
    ZSecureZero(seedD, sizeof seedD);
    ZSecureZero(seedZ, sizeof seedZ);
    return true;
}

bool DecapsInternal(const uint8_t* dk, const uint8_t* c, uint8_t* K) {
    if (!K) return false;
    // This comes before any zero-fill, because clearing an overlapping K would destroy the
    // caller's dk or c.
    if (ZMemOverlaps(K, kSharedSecretBytes, dk, kDecapsKeyBytes) ||
        ZMemOverlaps(K, kSharedSecretBytes, c, kCiphertextBytes))
        return false;
    if (!dk || !c) {
        memset(K, 0, kSharedSecretBytes);
        return false;
    }
    const uint8_t* ek = dk + kPkeKeyBytes;
    const uint8_t* h = dk + kHashAt;
    uint8_t hash[32];
    ZSha3::Sha256(ek, kEncapsKeyBytes, hash);
    if (!CheckEncapsKey(ek) || !ZConstTimeEqual(hash, h, 32)) {
        memset(K, 0, kSharedSecretBytes);
        return false;
    }

    uint8_t mh[64], kr[64], rejected[32], again[kCiphertextBytes];
    PkeDecrypt(dk, c, mh);
    // Hashing H(ek) along with the message ties K' and r' to this key pair.
    memcpy(mh + 32, h, 32);
    ZSha3::Sha512(mh, sizeof mh, kr); // K' then r'

    // The rejection key is derived for good ciphertexts too, so the work done does not reveal the
    // outcome of the comparison.
    ZKeccak j;
    ZKeccak::Init(&j, ZKeccak::kShake256);
    ZKeccak::Absorb(&j, dk + kZAt, 32);
    ZKeccak::Absorb(&j, c, kCiphertextBytes);
    ZKeccak::Final(&j, rejected, sizeof rejected);
    ZKeccak::Wipe(&j);

    PkeEncrypt(ek, mh, kr + 32, again);
    // Encryption is deterministic once r' is fixed, so an honest ciphertext is reproduced byte for
    // byte and K' is selected.
    const bool same = ZConstTimeEqual(c, again, kCiphertextBytes);
    ZConstTime::SelectBytes(same, kr, rejected, K, kSharedSecretBytes);

    ZSecureZero(mh, sizeof mh);
    ZSecureZero(kr, sizeof kr);
    ZSecureZero(rejected, sizeof rejected);
    ZSecureZero(again, sizeof again);
    ZSecureZero(hash, sizeof hash);
    return true;
}

} // namespace ZMlKem768
