// From the handshake secret to the application traffic keys.
#include "ZTls13.h"
#include "ZTlsHashSuite.h"

#include "ZSecureZero.h"

namespace ZTls13 {

bool DeriveApplicationSecrets(uint16_t suite, const uint8_t handshakeSecret[48],
                              const uint8_t* transcriptHash, uint8_t masterSecret[48],
                              ZTls13Epoch* application) {
    if (!masterSecret || !application) return false;
    // An unknown suite has hash length 0, which gives a null h; the chain below tests h before it
    // dereferences it.
    const ZTlsHashSuite* h = ZTlsHashSuite::ForLength(SuiteHashLength(suite));
    const uint8_t zeros[48] = {};
    using namespace ZTls13Steps;
    // Order matters: the master secret feeds both traffic secrets, and EpochKeys reads those two
    // back from the epoch. For 0x1301 the secrets are 32 bytes and the keys 16.
    bool ok = h && handshakeSecret && transcriptHash &&
              DerivedExtract(*h, handshakeSecret, zeros, h->length, masterSecret) &&
              ExpandSecret(*h, masterSecret, "c ap traffic", transcriptHash, h->length,
                           application->clientSecret) &&
              ExpandSecret(*h, masterSecret, "s ap traffic", transcriptHash, h->length,
                           application->serverSecret) &&
              EpochKeys(*h, SuiteKeyLength(suite), application);
    // A late failure can leave earlier results in place, so both outputs are wiped whole.
    if (!ok) {
        ZSecureZero(masterSecret, 48);
        ZTls13Epoch::Wipe(application);
    }
    return ok;
}

} // namespace ZTls13
