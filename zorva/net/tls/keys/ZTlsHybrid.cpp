#include "ZTlsHybrid.h"

#include "ZMlKem768.h"
#include "ZSecureZero.h"
#include "ZX25519.h"

bool ZTlsHybridSharedSecret(const uint8_t serverShare[1120], const uint8_t x25519Private[32],
                            const uint8_t decapsulationKey[2400], uint8_t out[64]) {
    if (!out) return false;
    bool ok = serverShare && x25519Private && decapsulationKey &&
              ZMlKem768::Decaps(decapsulationKey, serverShare, out) &&
              ZX25519::SharedSecret(x25519Private, serverShare + ZMlKem768::kCiphertextBytes,
                                    out + ZMlKem768::kSharedSecretBytes);
    if (!ok) ZSecureZero(out, 64);
    return ok;
}
