// Direct connects: a new TCP stream to the server, then the TLS 1.3
// handshake for the server name.
#include "ZSysClock.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

namespace {

constexpr int32_t kStateStatusRequired = 91;

} // namespace

bool ZTlsConnection::Connect(const char* host, uint16_t port, uint32_t timeoutMs) {
    return ConnectWithServerName(host, port, host, timeoutMs);
}

bool ZTlsConnection::ConnectWithServerName(const char* address, uint16_t port,
                                           const char* serverName, uint32_t timeoutMs) {
    if (serverName) m_peerName.AssignCString(serverName);
    m_peerPort = port;
    if (!address || !serverName || !m_loop || m_connected || m_stream || m_closed) return false;
    m_resultState = 0;
    m_dnsMs = m_connectMs = m_handshakeMs = 0;
    uint64_t start = ZSysMonotonicMs();
    if (!OpenStream(address, port, timeoutMs)) return false;
    m_dnsMs = m_stream->NameLookupMs();
    m_connectMs = int32_t(ZSysMonotonicMs() - start);
    if (Handshake13(serverName, timeoutMs)) {
        m_connected = 1;
        m_handshakeMs = int32_t(ZSysMonotonicMs() - start);
        return true;
    }
    // A server that never accepted our TLS 1.3 hello may speak only TLS
    // 1.2; a certificate verdict or a required status is final.
    bool verdict = m_resultState == 60 || m_resultState == 90 || m_resultState == 91;
    if (verdict || m_serverHelloAccepted || verifyStatus) {
        if (verifyStatus && m_resultState == 0) m_resultState = kStateStatusRequired;
        FailConnect();
        return false;
    }
    if (!RetryWithTls12(address, port, serverName, timeoutMs)) return false;
    m_tls12InUse = 1;
    m_connected = 1;
    m_handshakeMs = int32_t(ZSysMonotonicMs() - start);
    return true;
}

// A new TCP connection and the TLS 1.2 handshake; on failure the result
// state is set and no stream is left.
bool ZTlsConnection::RetryWithTls12(const char* address, uint16_t port, const char* serverName,
                                    uint32_t timeoutMs) {
    m_stream->Close();
    delete m_stream;
    m_stream = nullptr;
    ResetHandshake();
    if (!OpenStream(address, port, timeoutMs)) return false;
    if (Handshake12(serverName, timeoutMs)) return true;
    FailConnect();
    return false;
}

// A new TCP stream to address:port; on failure the stream's result code
// and no stream.
bool ZTlsConnection::OpenStream(const char* address, uint16_t port, uint32_t timeoutMs) {
    m_stream = new ZTcpStream(m_loop);
    m_stream->SetLocalBind(bindAddress, bindPort);
    if (m_stream->Connect(address, port, timeoutMs)) return true;
    m_resultState = m_stream->ResultCode();
    delete m_stream;
    m_stream = nullptr;
    return false;
}
