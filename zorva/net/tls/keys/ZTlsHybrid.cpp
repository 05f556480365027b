/*
 * Joins ML-KEM-768 and X25519 into one key exchange by placing their outputs side by side, ML-KEM
 * first. Either half failing fails the whole and zeroes the output.
 */
#include "ZTlsHybrid.h"

#include "ZMlKem768.h"
#include "ZSecureZero.h"
#include "ZX25519.h"

bool ZTlsHybridKeyGen(const uint8_t x25519Private[32], const uint8_t d[32], const uint8_t z[32],
                      uint8_t share[1216], uint8_t decapsulationKey[2400]) {
    if (!share || !decapsulationKey) return false;
    bool ok = x25519Private && ZMlKem768::KeyGen(d, z, share, decapsulationKey);
    // The X25519 public key fills bytes 1184 to 1215, right after the encapsulation key.
    if (ok) ZX25519::PublicKey(x25519Private, share + ZMlKem768::kEncapsKeyBytes);
    if (!ok) {
        ZSecureZero(share, kZTlsHybridClientShare);
        ZSecureZero(decapsulationKey, ZMlKem768::kDecapsKeyBytes);
    }
    return ok;
}

bool ZTlsHybridSharedSecret(const uint8_t serverShare[1120], const uint8_t x25519Private[32],
                            const uint8_t decapsulationKey[2400], uint8_t out[64]) {
    if (!out) return false;
    // The ciphertext is read from byte 0 and the X25519 key from byte 1088; the secrets land in
    // out at 0 and 32.
    bool ok = serverShare && x25519Private && decapsulationKey &&
              ZMlKem768::Decaps(decapsulationKey, serverShare, out) &&
              ZX25519::SharedSecret(x25519Private, serverShare + ZMlKem768::kCiphertextBytes,
                                    out + ZMlKem768::kSharedSecretBytes);
    // Also clears an ML-KEM secret already written when X25519 then fails.
    if (!ok) ZSecureZero(out, 64);
    return ok;
}
