// From the ServerHello to the handshake traffic keys.
#include "ZTls13.h"
#include "ZTlsHashSuite.h"
#include "ZTlsHybrid.h"
#include "ZTlsRead.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include "ZNistCurve.h"
#include "ZSecureZero.h"
#include "ZX25519.h"

#include <cstring>

namespace {

// The last message of the hellos before the ServerHello: the ClientHello,
// also after a HelloRetryRequest.
bool LastMessage(const uint8_t* messages, int32_t length, const uint8_t** last,
                 int32_t* lastLength) {
    ZTlsCursor at{messages, length};
    *last = nullptr;
    while (at.left > 0) {
        const uint8_t* start = at.at;
        ZTlsCursor body;
        // A handshake message is one type byte, a 3-byte length and the body, so a body of 200
        // bytes makes a message of 204. A truncated message fails the whole walk, even if earlier
        // ones were complete.
        if (!at.Skip(1) || !at.Block(3, &body)) return false;
        *last = start;
        *lastLength = int32_t(body.at + body.left - start);
    }
    // Empty input never enters the loop and leaves the pointer null, which counts as failure.
    return *last != nullptr;
}

// True when the ClientHello (with its header) offered the suite.
bool SuiteOffered(const uint8_t* hellos, int32_t hellosLength, uint16_t suite) {
    const uint8_t* clientHello;
    int32_t length;
    if (!LastMessage(hellos, hellosLength, &clientHello, &length)) return false;
    ZTlsCursor at{clientHello, length};
    ZTlsCursor sessionId, suites;
    // Skips the 4-byte header, 2-byte version and 32-byte random, 38 bytes in all; then come the
    // session id with a 1-byte length and the suites with a 2-byte length.
    if (!at.Skip(4 + 2 + 32) || !at.Block(1, &sessionId) || !at.Block(2, &suites)) return false;
    // The bound i + 1 keeps an odd last byte from being read as half a suite: with 5 bytes left, i
    // takes 0 and 2.
    for (int32_t i = 0; i + 1 < suites.left; i += 2)
        if (ZTlsGet16(suites.at + i) == suite) return true;
    return false;
}

// The (EC)DHE secret for the server's group and key; its length or 0.
int32_t SharedSecret(uint16_t group, const uint8_t* key, int32_t keyLength,
                     const uint8_t* x25519Private, const uint8_t* p256Private,
                     const uint8_t* decapsulationKey, const uint8_t* retryPrivate,
                     uint8_t out[66]) {
    // Each case tests the key length before it reads key[0]. An uncompressed point is a 0x04 byte
    // and two coordinates, so 97 = 1 + 2 * 48 and 133 = 1 + 2 * 66; the curve code gets the
    // coordinates without the first byte. A group whose private key was not supplied gives 0.
    switch (group) {
    case ZTlsType::kSecp384r1:
        return keyLength == 97 && key[0] == 4 && retryPrivate &&
                       ZP384::Ecdh(retryPrivate, key + 1, out)
                   ? 48
                   : 0;
    case ZTlsType::kSecp521r1:
        return keyLength == 133 && key[0] == 4 && retryPrivate &&
                       ZP521::Ecdh(retryPrivate, key + 1, out)
                   ? 66
                   : 0;
    case ZTlsType::kX25519:
        // x25519Private needs no null test here because ProcessServerHello has already refused
        // null. The hybrid group uses the same private key.
        return keyLength == 32 && ZX25519::SharedSecret(x25519Private, key, out) ? 32 : 0;
    case ZTlsType::kSecp256r1:
        return keyLength == 65 && key[0] == 4 && p256Private &&
                       ZP256::Ecdh(p256Private, key + 1, out)
                   ? 32
                   : 0;
    case ZTlsType::kX25519MlKem768:
        return keyLength == kZTlsHybridServerShare && decapsulationKey &&
                       ZTlsHybridSharedSecret(key, x25519Private, decapsulationKey, out)
                   ? 64
                   : 0;
    default:
        return 0;
    }
}

// Working buffers for one ServerHello, sized for the largest case: the hybrid share in key, the
// 66-byte secp521r1 secret in shared, SHA-384 output in the other two. The destructor wipes them
// on every return path, so no exit needs its own cleanup.
struct HelloSecrets {
    uint8_t key[kZTlsHybridServerShare];
    uint8_t shared[66];
    uint8_t early[48];
    uint8_t helloHash[48];
    ~HelloSecrets() { ZSecureZero(this, sizeof *this); }
};

// Runs the schedule from the early secret to the handshake keys, each step reading what the one
// before it stored in s, handshakeSecret or epoch. A failure midway leaves partial output behind;
// the caller wipes it.
bool DeriveHandshake(const ZTlsHashSuite& h, const uint8_t* clientHello, int32_t clientLength,
                     const uint8_t* serverHello, int32_t serverLength, const uint8_t* psk,
                     int32_t sharedLength, int32_t keyLength, HelloSecrets* s,
                     uint8_t handshakeSecret[48], ZTls13Epoch* epoch) {
    using namespace ZTls13Steps;
    // h.length can stand for the PSK length because the caller has checked that they are equal.
    // Without a PSK the length is 0 and EarlySecret uses zeros.
    return EarlySecret(h, psk, psk ? h.length : 0, s->early) &&
           DerivedExtract(h, s->early, s->shared, sharedLength, handshakeSecret) &&
           HashHello(h, clientHello, clientLength, serverHello, serverLength, s->helloHash) &&
           ExpandSecret(h, handshakeSecret, "c hs traffic", s->helloHash, h.length,
                        epoch->clientSecret) &&
           ExpandSecret(h, handshakeSecret, "s hs traffic", s->helloHash, h.length,
                        epoch->serverSecret) &&
           EpochKeys(h, keyLength, epoch);
}

} // namespace

namespace ZTls13 {

bool ProcessServerHello(const uint8_t* clientHello, int32_t clientLength,
                        const uint8_t* serverHello, int32_t serverLength,
                        const uint8_t x25519Private[32], const uint8_t* p256Private,
                        const uint8_t* acceptedPsk, int32_t pskLength,
                        const uint8_t* hybridDecapsulationKey, ZTls13ServerHelloResult* result,
                        uint8_t handshakeSecret[48], ZTls13Epoch* handshake,
                        const uint8_t* retryPrivate) {
    if (!clientHello || !serverHello || !x25519Private || !result || !handshakeSecret || !handshake)
        return false;
    HelloSecrets s;
    // Filled locally and copied to the caller on success alone, so *result keeps its old contents
    // after a failure.
    ZTls13ServerHelloResult r{};
    uint8_t random[32], type = 0;
    int32_t messageLength = 0, shareLength = 0;
    uint16_t version = 0;
    // The header's length must cover the rest of the input exactly: 122 bytes need a message
    // length of 118. A second message or trailing bytes are refused.
    bool ok = ZTlsReadHandshakeHeader(serverHello, serverLength, &type, &messageLength) &&
              type == ZTlsType::kServerHello && messageLength == serverLength - 4 &&
              ZTlsParseServerHello(serverHello + 4, messageLength, random, &r.suite, &r.group,
                                   s.key, sizeof s.key, &shareLength, &version);
    // A failed parse is carried on as hash length 0, which makes h null below. That is why ok can
    // be assigned afresh from h without losing the earlier failure.
    r.hashLength = ok ? SuiteHashLength(r.suite) : 0;
    r.keyLength = SuiteKeyLength(r.suite);
    const ZTlsHashSuite* h = ZTlsHashSuite::ForLength(r.hashLength);
    // A server may not pick a suite the client did not offer, and a PSK is tied to a hash: a
    // 32-byte PSK with 0x1302 fails.
    ok = h && SuiteOffered(clientHello, clientLength, r.suite) &&
         (!acceptedPsk || pskLength == r.hashLength);
    int32_t sharedLength =
        ok ? SharedSecret(r.group, s.key, shareLength, x25519Private, p256Private,
                          hybridDecapsulationKey, retryPrivate, s.shared)
           : 0;
    // A positive sharedLength implies that ok was true and so that h is not null, which makes *h
    // valid here.
    ok = sharedLength > 0 &&
         DeriveHandshake(*h, clientHello, clientLength, serverHello, serverLength, acceptedPsk,
                         sharedLength, r.keyLength, &s, handshakeSecret, handshake);
    if (!ok) {
        ZSecureZero(handshakeSecret, 48);
        ZTls13Epoch::Wipe(handshake);
        return false;
    }
    *result = r;
    return true;
}

} // namespace ZTls13
