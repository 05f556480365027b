// The plain HTTP CONNECT tunnel (the TLS client has its own). The reply is
// read one byte at a time so that nothing after its header is taken from
// the stream: those bytes belong to the mail server and stay for the first
// read (or count as early bytes before a STARTTLS upgrade).
#include "EMAccount.h"
#include "EMHttpConnectReply.h"
#include "EMMailChannel.h"
#include "EMProxyCredentials.h"
#include "ZNetError.h"
#include "ZNetResultCode.h"
#include "ZSecureZero.h"
#include "ZTcpStream.h"

namespace {

constexpr int32_t kReplyBuffer = 1024;

int32_t ReadFailureCode(int32_t n) {
    return n == -2 ? kZNetResultTimedOut : kZNetResultCouldNotConnect;
}

} // namespace

bool EMMailChannel::HttpTunnel(const EMAccount& account, const char* host, uint16_t port,
                               uint16_t proxyPort) {
    if (!m_stream->Connect(account.proxyHost.CStr(), proxyPort, kProxyTimeoutMs)) {
        m_lastCode = m_stream->ResultCode() ? m_stream->ResultCode() : kZNetResultCouldNotConnect;
        return false;
    }
    ZString request;
    ZString::Format(request, "CONNECT %s:%u HTTP/1.1\r\nHost: %s:%u\r\n", host, unsigned(port),
                    host, unsigned(port));
    if (!account.proxyUser.IsEmpty()) {
        ZString authorization = EMProxyBasicAuthorization(account.proxyUser, account.proxyPassword);
        request.AppendCString("Proxy-Authorization: ");
        request.Append(authorization);
        request.AppendCString("\r\n");
        authorization.SecureClear();
    }
    request.AppendCString("\r\n");
    bool written = m_stream->Write(request.CStr(), request.Length()) == request.Length();
    request.SecureClear();
    if (!written) {
        m_lastCode = kZNetResultCouldNotConnect;
        return false;
    }
    uint8_t reply[kReplyBuffer];
    int32_t have = 0;
    while (have < kReplyBuffer - 1 && EMProtocol::ConnectReplyHeaderEnd(reply, have) < 0) {
        int32_t n = m_stream->Read(reply + have, 1, kProxyReplyTimeoutMs);
        if (n < 1) {
            m_lastCode = ReadFailureCode(n);
            return false;
        }
        have += n;
    }
    // A refusal (407 and the like) is a connect failure, never a success
    // code; a header that does not end within the buffer would leave proxy
    // text for the mail server's first reply.
    bool up = EMProtocol::ConnectReplyHeaderEnd(reply, have) > 0 &&
              EMProtocol::ConnectReplyStatus(reply, have) == 200;
    m_lastCode = up ? 0 : kZNetResultCouldNotConnect;
    ZSecureZero(reply, sizeof reply);
    return up;
}
