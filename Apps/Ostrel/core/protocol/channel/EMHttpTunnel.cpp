// The plain HTTP CONNECT tunnel, on the network layer's CONNECT request and
// reply reader. Its reads ask the stream for one byte at a time, so nothing
// after the reply header leaves the stream: those bytes belong to the mail
// server and stay for the first read (or count as early bytes before a
// STARTTLS upgrade).
#include "EMAccount.h"
#include "EMMailChannel.h"
#include "EMProxyCredentials.h"
#include "ZHttpConnect.h"
#include "ZNetResultCode.h"
#include "ZSecureZero.h"
#include "ZTcpStream.h"

namespace {

int32_t ReadOneByte(void* stream, uint8_t* buffer, int32_t, uint32_t timeoutMs) {
    return static_cast<ZTcpStream*>(stream)->Read(buffer, 1, timeoutMs);
}

// CONNECT written and a 200 reply read: 0, else 7 (28 for a silent proxy).
int32_t OpenTunnel(ZTcpStream& stream, const char* host, uint16_t port, const ZString& user,
                   const ZString& password, uint32_t timeoutMs) {
    ZString authorization;
    if (!user.IsEmpty()) authorization = EMProxyBasicAuthorization(user, password);
    char request[kZHttpConnectBufferSize];
    int32_t length = ZHttpConnectFormatRequest(
        request, host, port, authorization.IsEmpty() ? nullptr : authorization.CStr());
    authorization.SecureClear();
    bool written = length > 0 && stream.Write(request, length, timeoutMs) == length;
    ZSecureZero(request, sizeof request);
    if (!written) return kZNetResultCouldNotConnect;
    uint8_t reply[kZHttpConnectBufferSize];
    int32_t header = 0, received = 0;
    ZHttpConnectReader reader{&stream, ReadOneByte, timeoutMs};
    // A refusal (407 and the like) or a header that does not end within the
    // buffer fails: the rest of it would pass for the mail server's reply.
    int32_t state = ZHttpConnectReadReply(reader, reply, &header, &received);
    ZSecureZero(reply, sizeof reply);
    return state;
}

} // namespace

bool EMMailChannel::HttpTunnel(const EMAccount& account, const char* host, uint16_t port,
                               uint16_t proxyPort) {
    if (!m_stream->Connect(account.proxyHost.CStr(), proxyPort, kProxyTimeoutMs)) {
        m_lastCode = m_stream->ResultCode() ? m_stream->ResultCode() : kZNetResultCouldNotConnect;
        return false;
    }
    m_lastCode = OpenTunnel(*m_stream, host, port, account.proxyUser, account.proxyPassword,
                            kProxyReplyTimeoutMs);
    return m_lastCode == kZNetResultOk;
}
