// Direct connects: a new TCP stream to the server, then the TLS 1.3
// handshake for the server name, and TLS 1.2 on a new stream when the
// server never accepted our TLS 1.3 hello. All of it under one deadline.
#include "ZNetResultCode.h"
#include "ZSysClock.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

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
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    if (!OpenStream(address, port, deadline)) return false;
    m_dnsMs = m_stream->NameLookupMs();
    m_connectMs = int32_t(ZSysMonotonicMs() - start);
    if (Handshake13(serverName, deadline)) {
        m_connected = 1;
        m_handshakeMs = int32_t(ZSysMonotonicMs() - start);
        return true;
    }
    // A server that never accepted our TLS 1.3 hello may speak only TLS
    // 1.2; not when the attempt already said why it failed (a certificate
    // verdict, bytes that are no TLS, no answer in time) or a good status
    // is required.
    if (m_resultState != kZNetResultOk || m_serverHelloAccepted || verifyStatus) {
        if (verifyStatus && m_resultState == kZNetResultOk) m_resultState = kZNetResultCertStatus;
        FailConnect();
        return false;
    }
    if (!RetryWithTls12(address, port, serverName, deadline)) return false;
    m_tls12InUse = 1;
    m_connected = 1;
    m_handshakeMs = int32_t(ZSysMonotonicMs() - start);
    return true;
}

// A new TCP connection and the TLS 1.2 handshake; on failure the result
// state is set and no stream is left.
bool ZTlsConnection::RetryWithTls12(const char* address, uint16_t port, const char* serverName,
                                    const ZNetDeadline& deadline) {
    m_stream->Close();
    delete m_stream;
    m_stream = nullptr;
    ResetHandshake();
    if (!OpenStream(address, port, deadline)) return false;
    if (Handshake12(serverName, deadline)) return true;
    FailConnect();
    return false;
}

// A new TCP stream to address:port within what is left of the deadline; on
// failure the stream's result code (28 when nothing is left) and no stream.
bool ZTlsConnection::OpenStream(const char* address, uint16_t port, const ZNetDeadline& deadline) {
    uint32_t waitMs = 0;
    if (!deadline.NextWait(&waitMs)) {
        m_resultState = kZNetResultTimedOut;
        return false;
    }
    m_stream = new ZTcpStream(m_loop);
    m_stream->SetLocalBind(bindAddress, bindPort);
    if (m_stream->Connect(address, port, waitMs)) return true;
    m_resultState = m_stream->ResultCode();
    delete m_stream;
    m_stream = nullptr;
    return false;
}
