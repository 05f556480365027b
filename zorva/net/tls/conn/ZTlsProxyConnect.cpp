// Connects through a SOCKS proxy: the stream's SOCKS exchange carries the
// TCP connection, then TLS 1.3 runs for the target host. There is no TLS 1.2
// retry through a proxy: it would need a second connection through it.
#include "ZNetResultCode.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

// Creates a stream, has it reach the target through a proxy and then runs the TLS handshake over
// it. BeginProxyConnect has to succeed first, as the later steps use the m_stream it makes. After
// that, a failure goes through DropProxyStream or FailConnect, which both delete the stream and
// leave a reason in m_resultState. The deadline is taken before the proxy step, so a slow proxy
// leaves less time for the handshake.
bool ZTlsConnection::BeginProxyConnect(const char* host, uint16_t port, const char* proxyHost,
                                       bool argumentsOk) {
    // A refused call changes nothing, so m_resultState still holds its earlier value.
    if (!host || !proxyHost || !m_loop || m_connected || m_stream || m_closed || !argumentsOk)
        return false;
    m_peerName.AssignCString(host);
    m_peerPort = port;
    m_resultState = kZNetResultOk;
    m_dnsMs = m_connectMs = m_handshakeMs = 0;
    m_stream = new ZTcpStream(m_loop);
    m_stream->SetLocalBind(bindAddress, bindPort);
    return true;
}

bool ZTlsConnection::DropProxyStream(int32_t state) {
    // A failed proxy step always says why: never 0.
    m_resultState = state != kZNetResultOk ? state : kZNetResultCouldNotConnect;
    m_stream->Close();
    delete m_stream;
    m_stream = nullptr;
    return false;
}

// A failed handshake may leave keys and buffered bytes behind, so it ends in FailConnect, which
// wipes them, and not in DropProxyStream, which handles just the stream.
bool ZTlsConnection::ProxiedHandshake(const char* host, const ZNetDeadline& deadline) {
    if (Handshake13(host, deadline)) {
        m_connected = 1;
        return true;
    }
    FailConnect();
    return false;
}

bool ZTlsConnection::ConnectViaSocks4(const char* host, uint16_t port, const char* proxyHost,
                                      uint16_t proxyPort, const char* userId, bool remoteResolve,
                                      uint32_t timeoutMs) {
    if (!BeginProxyConnect(host, port, proxyHost, true)) return false;
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    // On failure the result code is read as an argument, before DropProxyStream deletes the stream
    // it comes from.
    if (!m_stream->ConnectViaSocks4(host, port, proxyHost, proxyPort, userId, remoteResolve,
                                    timeoutMs))
        return DropProxyStream(m_stream->ResultCode());
    return ProxiedHandshake(host, deadline);
}

bool ZTlsConnection::ConnectViaSocks5(const char* host, uint16_t port, const char* proxyHost,
                                      uint16_t proxyPort, const char* user, const char* password,
                                      uint32_t timeoutMs) {
    if (!BeginProxyConnect(host, port, proxyHost, true)) return false;
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    if (!m_stream->ConnectViaSocks5(host, port, proxyHost, proxyPort, user, password, timeoutMs))
        return DropProxyStream(m_stream->ResultCode());
    return ProxiedHandshake(host, deadline);
}
