// The TLS 1.2 handshake: ClientHello, the server's flight, its checks, the
// ECDHE key exchange, our flight and the server's Finished.
#include "ZNistCurve.h"
#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTls12.h"
#include "ZTls12Handshake.h"
#include "ZTlsConnection.h"
#include "ZTlsKeyLog.h"
#include "ZTlsTypes.h"
#include "ZTlsWire.h"

#include <cstring>

namespace {

// Runs the handshake as one chain of steps over a local ZTls12Handshake, leaving the record keys
// in m_tls12. Outgoing messages are queued as plain records and flushed in one write, while their
// bytes without record headers join the transcript. DeriveKeys12 needs the server's point, both
// randoms and the suite's parameters to be in place. The first constant is the hello's buffer
// size, the second the limit on tries for a private scalar.
constexpr int32_t kHelloRoom = 600;
constexpr int32_t kMaxScalarDraws = 8;

} // namespace

bool ZTlsConnection::Handshake12(const char* serverName, const ZNetDeadline& deadline) {
    ZTls12Handshake h;
    // Clears keys and sequence numbers of an earlier attempt, so both directions start from zero.
    ZSecureZero(&m_tls12, sizeof m_tls12);
    m_tls12.keyLength = 16;
    // The && chain fixes the order and stops at the first failure: no keys are derived from
    // parameters that VerifyServer12 has not accepted.
    return SendHello12(&h, serverName) && AwaitServerAnswer(deadline) &&
           ReceiveFlight12(&h, deadline) && VerifyServer12(&h, serverName) && DeriveKeys12(&h) &&
           SendClientFlight12(&h) && ReceiveFinished12(&h, deadline);
}

bool ZTlsConnection::WritePlainRecord(uint8_t type, const uint8_t* body, int32_t length) {
    ZTls12Handshake h;
    return QueuePlainRecord12(&h, type, body, length) && FlushRecords12(&h);
}

bool ZTlsConnection::QueuePlainRecord12(ZTls12Handshake* h, uint8_t type, const uint8_t* body,
                                        int32_t length) {
    if (length < 0 || length > ZTls12::kMaxRecordBody || (length > 0 && !body)) return false;
    // The length goes high byte first: 300 becomes 1, 44.
    uint8_t header[5] = {type, 3, 3, uint8_t(length >> 8), uint8_t(length)};
    return ZTls12Handshake::Append(&h->outgoing, &h->outgoingBytes, header, 5) &&
           ZTls12Handshake::Append(&h->outgoing, &h->outgoingBytes, body, length);
}

bool ZTlsConnection::FlushRecords12(ZTls12Handshake* h) {
    int32_t length = h->outgoingBytes;
    // Reset before the write, so the queue counts as empty even when the write fails, and nothing
    // is sent again.
    h->outgoingBytes = 0;
    return m_stream && m_stream->Write(h->outgoing.Data(), length) == length;
}

bool ZTlsConnection::SendHello12(ZTls12Handshake* h, const char* serverName) {
    size_t nameLength = serverName ? strlen(serverName) : 0;
    if (nameLength > 255 || !DrawRandom(h->clientRandom, 32)) return false;
    uint8_t hello[kHelloRoom];
    int32_t length = ZTls12::WriteClientHello(h->clientRandom, serverName, int32_t(nameLength),
                                              hello, kHelloRoom, nullptr, 0);
    // The transcript must get exactly the message bytes, since the Finished values hash it.
    return length > 0 && ZTls12Handshake::Append(&h->messages, &h->messageBytes, hello, length) &&
           QueuePlainRecord12(h, ZTlsType::kHandshake, hello, length) && FlushRecords12(h);
}

// ECDHE on the server's group, the master secret and the record keys.
bool ZTlsConnection::DeriveKeys12(ZTls12Handshake* h) {
    bool p384 = h->group == 0x0018;
    int32_t size = p384 ? 48 : 32;
    uint8_t scalar[48], point[97], shared[48], block[2 * 32 + 8];
    bool ok = false;
    // A failed draw or a scalar that PublicKey refuses is replaced by a new one. The coordinates
    // go to point + 1, leaving the first byte for the format mark.
    for (int32_t i = 0; i < kMaxScalarDraws && !ok; i++)
        ok = DrawRandom(scalar, size) &&
             (p384 ? ZP384::PublicKey(scalar, point + 1) : ZP256::PublicKey(scalar, point + 1));
    ok = ok && (p384 ? ZP384::Ecdh(scalar, h->point + 1, shared)
                     : ZP256::Ecdh(scalar, h->point + 1, shared));
    ok = ok &&
         ZTls12::MasterSecret(h->sha384, shared, size, h->clientRandom, h->serverRandom, h->master);
    // Wiped whether or not the steps above succeeded; only the master secret is needed from here
    // on.
    ZSecureZero(shared, sizeof shared);
    if (ok && ZTlsKeyLog::IsEnabled())
        ZTlsKeyLog::Write("CLIENT_RANDOM", h->clientRandom, h->master, 48);
    ok = ok && ZTls12::KeyExpansion(h->sha384, h->master, h->serverRandom, h->clientRandom,
                                    h->keyLength, block);
    if (ok) {
        int32_t k = h->keyLength;
        m_tls12.keyLength = k;
        // The block is cut as client key, server key, client salt, server salt: with 16-byte keys
        // at offsets 0, 16, 32 and 36.
        memcpy(m_tls12.clientKey, block, size_t(k));
        memcpy(m_tls12.serverKey, block + k, size_t(k));
        memcpy(m_tls12.clientSalt, block + 2 * k, 4);
        memcpy(m_tls12.serverSalt, block + 2 * k + 4, 4);
        // Our ClientKeyExchange carries the public point.
        point[0] = 4;
        // The mark and two coordinates make 2 * size + 1 bytes, 65 or 97; the larger fills the
        // 102-byte buffer exactly.
        h->clientKeyExchangeLength = ZTls12::WriteClientKeyExchange(
            point, 2 * size + 1, h->clientKeyExchange, int32_t(sizeof h->clientKeyExchange));
    }
    ZSecureZero(scalar, sizeof scalar);
    ZSecureZero(block, sizeof block);
    return ok;
}
