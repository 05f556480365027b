// Connects through a SOCKS proxy: the stream connects to the proxy, then
// the handshake runs over it, all under one deadline. After the proxy has
// connected, a failed exchange gives result code 7 (28 when it timed out)
// and closes the stream.
#include "ZCoroutine.h"
#include "ZNetResultCode.h"
#include "ZResolver.h"
#include "ZSocksHandshake.h"
#include "ZTcpStream.h"

#include <cstring>

namespace {

// Opens a ZTcpStream to a target through a SOCKS4, SOCKS4a or SOCKS5 proxy. Both connect methods
// check their arguments, build the request, call the ordinary Connect towards the proxy and then
// run the exchange through the small read and write adapters here. FinishProxyExchange turns the
// outcome into the stream's result code and closes the stream on failure. A single deadline made
// from timeoutMs covers it all, and each step is given only what remains. The methods must run in
// a coroutine; outside one they are refused.
int32_t StreamWrite(void* stream, const uint8_t* data, int32_t length) {
    return static_cast<ZTcpStream*>(stream)->Write(data, length);
}

int32_t StreamRead(void* stream, uint8_t* buffer, int32_t length, uint32_t timeoutMs) {
    return static_cast<ZTcpStream*>(stream)->Read(buffer, length, timeoutMs);
}

bool Filled(const char* text) {
    return text && text[0];
}

bool TooLong(const char* text) {
    return text && strnlen(text, 256) > 255;
}

} // namespace

// Gives the next step its remaining time, or records the time-out and returns false. It can be
// reached before a socket exists, hence the test before Close.
bool ZTcpStream::StartProxyStep(const ZNetDeadline& deadline, uint32_t* remaining) {
    if (deadline.NextWait(remaining)) return true;
    m_lastError = kZNetErrTimedOut;
    m_resultCode = kZNetResultTimedOut;
    if (m_socket >= 0) Close();
    return false;
}

// True means the caller must return false at once, with result code and error already set. A
// cancelled coroutine is reported as cancelled even if the arguments are bad too; a missing
// coroutine counts as an invalid argument.
bool ZTcpStream::RefuseProxyArguments(bool refused) {
    ZCoroutine* co = ZCoroutine::Current();
    bool cancelled = co && ZCoroutine::IsCancelled(co);
    if (!refused && co && !cancelled) return false;
    m_resultCode = kZNetResultCouldNotConnect;
    SetLastErrorOnce(cancelled ? kZNetErrCancelled : kZNetErrInvalidArgument);
    return true;
}

// On success the stream stays open for the caller's own data. On failure the codes are set before
// Close.
bool ZTcpStream::FinishProxyExchange(int32_t outcome) {
    if (outcome == kZSocksOk) {
        m_resultCode = kZNetResultOk;
        return true;
    }
    if (outcome == kZSocksTimedOut) {
        m_lastError = kZNetErrTimedOut;
        m_resultCode = kZNetResultTimedOut;
    } else {
        m_resultCode = kZNetResultCouldNotConnect;
        SetLastErrorOnce(kZNetErrOther);
    }
    Close();
    return false;
}

bool ZTcpStream::ConnectViaSocks4(const char* host, uint16_t port, const char* proxyHost,
                                  uint16_t proxyPort, const char* userId, bool proxyResolves,
                                  uint32_t timeoutMs) {
    if (RefuseProxyArguments(!Filled(host) || !Filled(proxyHost) || TooLong(host) ||
                             TooLong(userId)))
        return false;
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    uint32_t remaining = 0;
    uint8_t ipv4[4];
    bool literal = ZSocksDottedIpv4(host, ipv4);
    // A dotted address is sent as it stands, whatever proxyResolves says. A name goes to the proxy
    // as SOCKS4a when proxyResolves is set, and is otherwise looked up here first.
    bool socks4a = !literal && proxyResolves;
    if (!literal && !proxyResolves) {
        if (!StartProxyStep(deadline, &remaining)) return false;
        ZSocketAddress found[ZResolver::kMaxAddresses];
        ZResolver resolver(m_loop);
        // Restricted to family 4, because a SOCKS4 request has room for a 4-byte address only.
        int32_t n = resolver.Resolve(host, found, ZResolver::kMaxAddresses, 4, remaining);
        resolver.Release();
        if (n == 0 || found[0].kind != 4) {
            m_resultCode = kZNetResultNotResolved;
            SetLastErrorOnce(kZNetErrHostNotFound);
            return false;
        }
        memcpy(ipv4, found[0].address, 4);
    }
    uint8_t request[kZSocks4MaxRequest];
    // ipv4 holds no usable address in the SOCKS4a case, so null is passed and the builder appends
    // the host name instead.
    int32_t length = ZSocks4BuildRequest(request, host, port, socks4a ? nullptr : ipv4, userId);
    // Asked again because a local lookup may have used part of the time.
    if (!StartProxyStep(deadline, &remaining)) return false;
    if (!Connect(proxyHost, proxyPort, remaining)) return false;
    ZSocksIo io{this, StreamWrite, StreamRead, deadline};
    return FinishProxyExchange(ZSocks4Exchange(&io, request, length));
}

bool ZTcpStream::ConnectViaSocks5(const char* host, uint16_t port, const char* proxyHost,
                                  uint16_t proxyPort, const char* username, const char* password,
                                  uint32_t timeoutMs) {
    // Credentials come as a pair: both null or both given. One without the other is refused as an
    // invalid argument.
    bool halfLogin = (username == nullptr) != (password == nullptr);
    if (RefuseProxyArguments(!Filled(host) || !Filled(proxyHost) || TooLong(host) || halfLogin))
        return false;
    uint8_t request[kZSocks5MaxRequest];
    int32_t length = ZSocks5BuildConnect(request, host, port);
    // With true the call always refuses; it is made to set the result code and error.
    if (length == 0 && RefuseProxyArguments(true)) return false;
    ZNetDeadline deadline = ZNetDeadline::In(timeoutMs);
    uint32_t remaining = 0;
    if (!StartProxyStep(deadline, &remaining)) return false;
    if (!Connect(proxyHost, proxyPort, remaining)) return false;
    // io receives its own copy of the deadline, so the handshake ends at the same moment as the
    // steps before it.
    ZSocksIo io{this, StreamWrite, StreamRead, deadline};
    ZSocks5Login login{username, password};
    return FinishProxyExchange(ZSocks5Exchange(&io, login, request, length));
}
