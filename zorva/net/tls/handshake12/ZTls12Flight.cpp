// The server's first TLS 1.2 flight: ServerHello, Certificate,
// ServerKeyExchange, an optional CertificateRequest, ServerHelloDone.
#include "ZTls12.h"
#include "ZTls12Handshake.h"
#include "ZTlsClientChain.h"
#include "ZTlsConnection.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include <cstring>

namespace {

// Gathers the server's flight in h->flight and takes each message as soon as it is complete,
// whether messages share a record or span several. ReceiveFlight12 handles records and limits,
// while TakeFlightMessage12 enforces the message order through the flags and fields in `h` and
// keeps what the key exchange needs. Accepted messages also go to h->messages, the transcript that
// the client's flight signs and hashes. The client's certificate scheme is chosen here too, and
// SendClientFlight12 acts on it.
constexpr int32_t kStateHandshakeFailed = 35;
constexpr uint8_t kDowngrade[7] = {'D', 'O', 'W', 'N', 'G', 'R', 'D'};

// A TLS 1.3 server that settles for a lower version puts this mark and a final 0 or 1 in the last
// eight bytes of its random. Seeing it means both sides could have used 1.3, so the handshake
// stops.
bool IsDowngradeSentinel(const uint8_t serverRandom[32]) {
    return memcmp(serverRandom + 24, kDowngrade, 7) == 0 &&
           (serverRandom[31] == 0 || serverRandom[31] == 1);
}

} // namespace

bool ZTlsConnection::ReceiveFlight12(ZTls12Handshake* h, const ZNetDeadline& deadline) {
    // Offset of the first byte in h->flight not yet taken. After a record with an 84-byte
    // ServerHello and 100 bytes of a longer Certificate it is 84, and those 100 bytes wait for the
    // next record.
    int32_t processed = 0;
    while (!h->done) {
        uint8_t type = 0;
        int32_t length = 0;
        if (!ReadPlainRecord(deadline, &type, &length) || length > ZTls12::kMaxRecordBody)
            return false;
        const uint8_t* body = m_input.Data() + 5;
        // The loop has no record count, but it still ends: alerts are limited, and each handshake
        // record must add at least one byte towards kMaxMessages.
        if (type == ZTlsType::kAlert) {
            bool warning = length == 2 && body[0] == 1 && body[1] != 0;
            if (!warning || ++h->alertsSkipped > ZTls12Handshake::kMaxFlightAlerts) return false;
        } else if (type != ZTlsType::kHandshake || length == 0 ||
                   h->flightBytes > ZTls12Handshake::kMaxMessages - length ||
                   !ZTls12Handshake::Append(&h->flight, &h->flightBytes, body, length)) {
            return false;
        }
        ConsumeInput(5 + length);
        // Every complete message, in order.
        while (!h->done && h->flightBytes - processed >= 4) {
            // Fetched anew for each message, as appending to h->flight may move its data.
            const uint8_t* m = h->flight.Data() + processed;
            int32_t bodyLength = int32_t(ZTlsGet24(m + 1));
            // A message that would pass the limit fails now instead of waiting for bytes that
            // could never be stored.
            if (bodyLength > ZTls12Handshake::kMaxMessages - processed) return false;
            if (h->flightBytes - processed < 4 + bodyLength) break;
            if (!TakeFlightMessage12(h, m, 4 + bodyLength)) return false;
            processed += 4 + bodyLength;
        }
    }
    // Nothing may follow the ServerHelloDone before our reply.
    return processed == h->flightBytes && m_inputCount == 0;
}

bool ZTlsConnection::TakeFlightMessage12(ZTls12Handshake* h, const uint8_t* message,
                                         int32_t length) {
    const uint8_t* body = message + 4;
    int32_t bodyLength = length - 4;
    uint8_t type = message[0];
    // Every other message depends on the suite and the server random, so the ServerHello has to be
    // first.
    if (!h->helloSeen && type != 2) return false;
    switch (type) {
    case 2: {
        ZTls12ServerHello hello;
        if (h->helloSeen || !ZTls12::ParseServerHello(body, bodyLength, &hello)) return false;
        memcpy(h->serverRandom, hello.random, 32);
        if (IsDowngradeSentinel(h->serverRandom)) {
            m_resultState = kStateHandshakeFailed;
            return false;
        }
        // The sha384 flag set here decides the transcript hash and the PRF for the rest of the
        // handshake.
        if (!ZTls12::SuiteParams(hello.suite, &h->keyLength, &h->sha384, &h->ecdsa)) return false;
        h->suite = hello.suite;
        h->helloSeen = true;
        break;
    }
    case 11: {
        const uint8_t* leaf = nullptr;
        // A non-empty h->certificate serves as the mark that a Certificate was seen, so a second
        // one fails.
        if (h->certificate.Size() > 0 || h->keyExchangeSeen || h->requestSeen ||
            !ZTls12::ParseCertificateLeaf(body, bodyLength, &leaf, &h->leafLength))
            return false;
        h->certificate = ZBytes::FromData(body, uint32_t(bodyLength));
        if (h->certificate.Size() != bodyLength) return false;
        // Kept as an offset because `leaf` points into h->flight, while the lasting bytes are in
        // h->certificate.
        h->leafOffset = int32_t(leaf - body);
        break;
    }
    case 12: {
        ZTls12KeyExchange kx;
        if (h->certificate.Size() == 0 || h->keyExchangeSeen || h->requestSeen ||
            !ZTls12::ParseServerKeyExchange(body, bodyLength, &kx) ||
            kx.paramsLength > int32_t(sizeof h->params))
            return false;
        // The fields of `kx` point into the message, so they are copied. Point and signature rely
        // on the lengths ParseServerKeyExchange admits, 65 or 97 and up to 600.
        h->group = kx.group;
        memcpy(h->point, kx.point, size_t(kx.pointLength));
        h->pointLength = kx.pointLength;
        memcpy(h->params, kx.params, size_t(kx.paramsLength));
        h->paramsLength = kx.paramsLength;
        h->scheme = kx.scheme;
        memcpy(h->signature, kx.signature, size_t(kx.signatureLength));
        h->signatureLength = kx.signatureLength;
        h->keyExchangeSeen = true;
        break;
    }
    case 13:
        if (!h->keyExchangeSeen || h->requestSeen || !TakeCertificateRequest12(h, body, bodyLength))
            return false;
        h->requestSeen = true;
        break;
    // Requires the key exchange but no CertificateRequest, which is optional.
    case 14:
        if (!h->keyExchangeSeen || bodyLength != 0) return false;
        h->done = true;
        break;
    default:
        return false;
    }
    // Appended only once accepted, header included, since the transcript covers whole messages.
    return ZTls12Handshake::Append(&h->messages, &h->messageBytes, message, length);
}

// Which scheme our certificate is signed with, if the server's request
// admits our key: a PSS scheme (or the key's ECDSA or Ed25519 one), else for
// RSA the first PKCS#1 v1.5 scheme of SHA-256, SHA-384 or SHA-512.
bool ZTlsConnection::TakeCertificateRequest12(ZTls12Handshake* h, const uint8_t* body,
                                              int32_t length) {
    ZTls12CertificateRequest request;
    if (!ZTls12::ParseCertificateRequest(body, length, &request)) return false;
    // Zero means an empty certificate list and no CertificateVerify. The early returns below leave
    // it so and still succeed; only a malformed request fails the handshake.
    h->clientScheme = 0;
    if (!m_clientCertificateConfigured) return true;
    bool rsa = m_clientKey.keyType == ZTlsPrivateKey::kRsa;
    bool typeListed = false;
    // Certificate type 1 is RSA signing and 64 is ECDSA signing; the latter stands for every key
    // here that is not RSA.
    for (int32_t i = 0; i < request.typeCount; i++)
        typeListed = typeListed || request.types[i] == (rsa ? 1 : 64);
    if (!typeListed) return true;
    ZTlsClientChain chain;
    if (!ZTlsClientChain::Split(m_clientChain, &chain)) return true;
    h->clientScheme = ChooseClientScheme(request.schemes, request.schemeCount, &chain);
    // Runs only for RSA when nothing was chosen above, and keeps the server's order: of 0x0201,
    // 0x0501 and 0x0401 it takes 0x0501, as hash byte 2 is outside 4 to 6.
    for (int32_t i = 0; rsa && h->clientScheme == 0 && i < request.schemeCount; i++) {
        uint16_t scheme = uint16_t(ZTlsGet16(request.schemes + 2 * i));
        if ((scheme & 0xFF) == 1 && (scheme >> 8) >= 4 && (scheme >> 8) <= 6)
            h->clientScheme = scheme;
    }
    return true;
}
