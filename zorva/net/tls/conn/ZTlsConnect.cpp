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
    m_stream = new ZTcpStream(m_loop);
    m_stream->SetLocalBind(bindAddress, bindPort);
    if (!m_stream->Connect(address, port, timeoutMs)) {
        m_resultState = m_stream->ResultCode();
        delete m_stream;
        m_stream = nullptr;
        return false;
    }
    m_dnsMs = m_stream->NameLookupMs();
    m_connectMs = int32_t(ZSysMonotonicMs() - start);
    if (Handshake13(serverName, timeoutMs)) {
        m_connected = 1;
        m_handshakeMs = int32_t(ZSysMonotonicMs() - start);
        return true;
    }
    // The TLS 1.2 retry (for a failure before the ServerHello was accepted)
    // comes with the TLS 1.2 handshake; until then the attempt ends here.
    if (verifyStatus && m_resultState == 0) m_resultState = kStateStatusRequired;
    FailConnect();
    return false;
}
