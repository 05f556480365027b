// Closing a connection, and forgetting a failed handshake.
#include "ZTls12.h"
#include "ZTlsConnection.h"

#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTls13Record.h"
#include "ZTlsTypes.h"

// Ends a connection and wipes what it leaves in memory. Close sets m_closed first, sends a
// close_notify alert if the handshake had completed and nothing had marked the connection closed
// before, then closes and deletes the stream it owns. Secrets and buffers are wiped even without a
// stream, so a second call merely wipes again. ResetHandshake shares that wiping and also clears
// the stored handshake messages, but touches neither m_stream nor m_closed.
void ZTlsConnection::Close() {
    bool wasClosed = m_closed != 0;
    m_closed = 1;
    if (m_stream) {
        if (m_connected && !wasClosed) SendCloseNotify();
        m_stream->Close();
        delete m_stream;
        m_stream = nullptr;
    }
    WipeSecrets();
    ClearBuffers();
}

// Queued on the stream, not waited for: the peer need not answer.
void ZTlsConnection::SendCloseNotify() {
    static const uint8_t kCloseNotify[2] = {1, ZTlsType::kCloseNotify};
    uint8_t record[sizeof kCloseNotify + ZTls13::kRecordOverhead];
    int32_t length = 0;
    if (m_tls12InUse) {
        uint8_t sealed[5 + sizeof kCloseNotify + ZTls12::kRecordOverhead] = {ZTlsType::kAlert, 3,
                                                                             3};
        // The sequence number goes into the record's nonce, so with none left the alert is dropped
        // and the stream closes without it.
        if (m_tls12.clientSequence == ZTls13::kExhausted) return;
        length = ZTls12::Seal(m_tls12.clientKey, m_tls12.keyLength, m_tls12.clientSalt,
                              m_tls12.clientSequence, ZTlsType::kAlert, 0x0303, kCloseNotify,
                              sizeof kCloseNotify, sealed + 5);
        if (length < 0) return;
        m_tls12.clientSequence++;
        // The length field has to wait until here, since Seal reports the body size after writing
        // behind the five header bytes.
        sealed[3] = 0;
        sealed[4] = uint8_t(length);
        m_stream->Send(sealed, 5 + length);
        return;
    }
    if (!Seal13(m_application.clientKey, m_application.clientIv, m_application.clientSequence,
                ZTlsType::kAlert, kCloseNotify, sizeof kCloseNotify, record, &length))
        return;
    m_application.clientSequence++;
    m_stream->Send(record, length);
}

void ZTlsConnection::ResetHandshake() {
    m_ocspResult = -1;
    m_resumptionValid = m_ticketStored = m_pskOffered = m_pskAccepted = 0;
    m_pskLength = 0;
    WipeSecrets();
    ClearBuffers();
    m_encryptedExtensions.Clear();
    m_certificate.Clear();
    m_certificateVerify.Clear();
    m_serverFinished.Clear();
}

// Leaves the application keys and m_resumptionMaster alone, so established traffic and later
// tickets do not depend on what is wiped here. WipeSecrets adds those.
void ZTlsConnection::WipeHandshakeKeys() {
    ZSecureZero(m_offeredPsk, sizeof m_offeredPsk);
    ZSecureZero(m_x25519Private, sizeof m_x25519Private);
    ZSecureZero(m_p256Private, sizeof m_p256Private);
    ZSecureZero(m_retryPrivate, sizeof m_retryPrivate);
    ZSecureZero(m_mlkemDecapsulationKey, sizeof m_mlkemDecapsulationKey);
    ZSecureZero(m_handshakeSecret, sizeof m_handshakeSecret);
    ZTls13Epoch::Wipe(&m_handshake);
}

void ZTlsConnection::WipeSecrets() {
    ZSecureZero(m_resumptionMaster, sizeof m_resumptionMaster);
    WipeHandshakeKeys();
    ZTls13Epoch::Wipe(&m_application);
    // The struct is zeroed whole. The key length is no secret and is put back so that it outlives
    // the wipe.
    int32_t keyLength = m_tls12.keyLength;
    ZSecureZero(&m_tls12, sizeof m_tls12);
    m_tls12.keyLength = keyLength;
}

// Zeroes the input and plaintext buffers in place (they stay allocated) and
// drops the post-handshake bytes.
void ZTlsConnection::ClearBuffers() {
    if (m_input.Size() > 0) m_input.ZeroFill();
    m_inputCount = 0;
    m_postHandshake.SecureRelease();
    if (m_plaintext.Size() > 0) m_plaintext.ZeroFill();
    m_readPosition = m_available = 0;
}
