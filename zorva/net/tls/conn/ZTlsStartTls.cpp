// The STARTTLS upgrade: a connected plain stream handed over after the
// protocol's own upgrade command.
#include "ZSysClock.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

namespace {

constexpr int32_t kStateHandshakeFailed = 35;

} // namespace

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
    if (useTls12 ? Handshake12(serverName, timeoutMs) : Handshake13(serverName, timeoutMs)) {
        m_tls12InUse = useTls12 ? 1 : 0;
        m_connected = 1;
        m_handshakeMs = int32_t(ZSysMonotonicMs() - start);
        return true;
    }
    FailConnect();
    return false;
}

// After a failed handshake: the result state, no stream, clean secrets.
void ZTlsConnection::FailConnect() {
    if (m_resultState != 60 && m_resultState != 90 && m_resultState != 91)
        m_resultState = kStateHandshakeFailed;
    if (m_stream) {
        m_stream->Close();
        delete m_stream;
        m_stream = nullptr;
    }
    ResetHandshake();
}
