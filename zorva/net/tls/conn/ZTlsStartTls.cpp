// The STARTTLS upgrade: a connected plain stream handed over after the
// protocol's own upgrade command.
#include "ZNetResultCode.h"
#include "ZSysClock.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

bool ZTlsConnection::StartTls(ZTcpStream* stream, const char* serverName, uint32_t timeoutMs,
                              bool useTls12) {
    if (!stream) return false;
    if (!serverName || !serverName[0] || !m_loop || m_connected || m_stream || m_closed) {
        stream->Close();
        delete stream;
        return false;
    }
    m_resultState = 0;
    m_dnsMs = m_connectMs = m_handshakeMs = 0;
    uint64_t start = ZSysMonotonicMs();
    m_stream = stream;
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    if (useTls12 ? Handshake12(serverName, deadline) : Handshake13(serverName, deadline)) {
        m_tls12InUse = useTls12 ? 1 : 0;
        m_connected = 1;
        m_handshakeMs = int32_t(ZSysMonotonicMs() - start);
        return true;
    }
    FailConnect();
    return false;
}

// After a failed handshake: the result state (a time-out and the
// certificate verdicts stay, anything else is a failed handshake), no
// stream, clean secrets.
void ZTlsConnection::FailConnect() {
    if (m_resultState != kZNetResultTimedOut && m_resultState != kZNetResultCertificate &&
        m_resultState != kZNetResultPinnedKey && m_resultState != kZNetResultCertStatus)
        m_resultState = kZNetResultTlsHandshake;
    if (m_stream) {
        m_stream->Close();
        delete m_stream;
        m_stream = nullptr;
    }
    ResetHandshake();
}
