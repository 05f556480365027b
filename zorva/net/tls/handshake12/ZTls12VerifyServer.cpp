// Is the TLS 1.2 server the one asked for: pins, the ServerKeyExchange
// signature under the leaf's key (always, even when insecure), then host,
// validity and a chain to one kind of trust anchor. No stapled status.
#include "ZTls12.h"
#include "ZTls12Handshake.h"
#include "ZTlsConnection.h"
#include "ZTlsServerChain.h"
#include "ZX509.h"

namespace {

constexpr int32_t kStateRejected = 60;
constexpr int32_t kStatePinMismatch = 90;

} // namespace

bool ZTlsConnection::VerifyServer12(ZTls12Handshake* h, const char* serverName) {
    int32_t half = h->group == 0x0018 ? 48 : 32;
    if (!h->helloSeen || h->certificate.Size() == 0 || h->pointLength != 2 * half + 1) return false;
    const uint8_t* leaf = h->certificate.Data() + h->leafOffset;
    if (!CheckPinnedKeys(leaf, h->leafLength)) {
        m_resultState = kStatePinMismatch;
        return false;
    }
    // The suite's signature kind must be the scheme's.
    bool ecdsaScheme = (h->scheme & 0xFF) == 3;
    ZCertKey key = {};
    if (ecdsaScheme != h->ecdsa || !ZX509::ReadPublicKey(leaf, h->leafLength, &key) ||
        !ZTls12::VerifyServerKeyExchange(&key, h->scheme, h->clientRandom, h->serverRandom,
                                         h->params, h->paramsLength, h->signature,
                                         h->signatureLength))
        return false;
    if (m_insecure) return true;
    if (!serverName || !serverName[0]) return false;
    ZTlsServerChain chain;
    char now[15];
    Now14(now);
    int32_t leafIssuer = -1;
    if (!chain.Read12(h->certificate.Data(), h->certificate.Size()) ||
        !VerifyTrust(chain.Certs(), chain.Lengths(), chain.Count(), chain.Overlong(), serverName,
                     now, &leafIssuer)) {
        m_resultState = kStateRejected;
        return false;
    }
    return true;
}
