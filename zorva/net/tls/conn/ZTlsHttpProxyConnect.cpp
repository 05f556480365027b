// Connects through an HTTP proxy's CONNECT tunnel, then TLS 1.3 for the
// target host (no TLS 1.2 retry through a proxy).
#include "ZHttpConnect.h"
#include "ZNetError.h"
#include "ZNetResultCode.h"
#include "ZSecureZero.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

#include <cstring>

namespace {

// The proxy's reply is read within what is left of the connect's deadline.
struct TunnelReply {
    ZTcpStream* stream;
    ZNetDeadline deadline;
};

int32_t StreamRead(void* context, uint8_t* buffer, int32_t length, uint32_t) {
    auto* reply = static_cast<TunnelReply*>(context);
    uint32_t waitMs = 0;
    if (!reply->deadline.NextWait(&waitMs)) return kZNetErrTimedOut;
    return reply->stream->Read(buffer, length, waitMs);
}

} // namespace

bool ZTlsConnection::ConnectViaHttpProxy(const char* host, uint16_t port, const char* proxyHost,
                                         uint16_t proxyPort, uint32_t timeoutMs,
                                         const char* authorization) {
    bool argumentsOk =
        ZHttpConnectHostAllowed(host) && ZHttpConnectAuthorizationAllowed(authorization);
    if (!BeginProxyConnect(host, port, proxyHost, argumentsOk)) return false;
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    if (!m_stream->Connect(proxyHost, proxyPort, timeoutMs))
        return DropProxyStream(m_stream->ResultCode());
    int32_t state = OpenHttpTunnel(host, port, deadline, authorization);
    if (state != kZNetResultOk) return DropProxyStream(state);
    return ProxiedHandshake(host, deadline);
}

int32_t ZTlsConnection::OpenHttpTunnel(const char* host, uint16_t port,
                                       const ZNetDeadline& deadline, const char* authorization) {
    char request[kZHttpConnectBufferSize];
    int32_t length = ZHttpConnectFormatRequest(request, host, port, authorization);
    uint32_t waitMs = 0;
    bool inTime = deadline.NextWait(&waitMs);
    int32_t written = length > 0 && inTime ? m_stream->Write(request, length, waitMs) : 0;
    // The request may hold the proxy credentials.
    ZSecureZero(request, sizeof request);
    if (!inTime || written == kZNetErrTimedOut) return kZNetResultTimedOut;
    if (length == 0 || written != length) return kZNetResultCouldNotConnect;
    uint8_t reply[kZHttpConnectBufferSize];
    int32_t header = 0, received = 0;
    TunnelReply tunnel{m_stream, deadline};
    ZHttpConnectReader reader{&tunnel, StreamRead, 0};
    int32_t state = ZHttpConnectReadReply(reader, reply, &header, &received);
    if (state != kZNetResultOk) return state;
    return TakeTunnelBytes(reply + header, received - header);
}

int32_t ZTlsConnection::TakeTunnelBytes(const uint8_t* data, int32_t length) {
    // The server's first TLS bytes may have come with the proxy's reply: the
    // handshake reads them first.
    int32_t size = length > 4096 ? length : 4096;
    if (m_input.Size() < size && !m_input.Resize(size)) return kZNetResultTlsHandshake;
    if (length > 0) memcpy(m_input.WritableData(), data, size_t(length));
    m_inputCount = length;
    return kZNetResultOk;
}
