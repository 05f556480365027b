// The two connects and their routes: directly, or through the account's
// SOCKS5, SOCKS4a or HTTP CONNECT proxy when it names a proxy host.
#include "EMAccount.h"
#include "EMJobFrame.h"
#include "EMMailChannel.h"
#include "EMNetworkError.h"
#include "EMProxyCredentials.h"
#include "ZNetResultCode.h"
#include "ZTcpStream.h"
#include "ZTlsConnection.h"

namespace {

// A proxy needs both a host name and one of the three known types; any other type connects
// directly even when a host is set. The routes and CheckHosts share this test, so a proxy host is
// checked exactly when it will be used.
bool UsesProxy(const EMAccount& account) {
    return !account.proxyHost.IsEmpty() &&
           (account.proxyType == kEMProxySocks5 || account.proxyType == kEMProxyHttp ||
            account.proxyType == kEMProxySocks4a);
}

// The route line; plain routes carry "-PLAIN" after the proxy kind.
void LogRoute(ZString& transcript, const EMAccount& account, bool plain, const char* host,
              uint16_t port) {
    // Reached only when UsesProxy holds, so the last case can only be SOCKS4a.
    const char* kind = account.proxyType == kEMProxySocks5 ? "SOCKS5"
                       : account.proxyType == kEMProxyHttp ? "HTTP-CONNECT"
                                                           : "SOCKS4a";
    ZString line;
    // Gives for example "P: [SOCKS5-PLAIN] Connecting via proxy.example:1080 -> mail.example:143".
    // It is written before the attempt, so a failed connect shows its route too, and it holds no
    // credentials.
    ZString::Format(line, "P: [%s%s] Connecting via %s:%u -> %s:%u\n", kind, plain ? "-PLAIN" : "",
                    account.proxyHost.CStr(), unsigned(EMProtocol::ProxyPort(account)), host,
                    unsigned(port));
    transcript.Append(line);
}

const char* UserOrNull(const EMAccount& account) {
    return account.proxyUser.IsEmpty() ? nullptr : account.proxyUser.CStr();
}

// Depends on the user name, not on the password: without a user both are null, and with one an
// empty password is passed as "".
const char* PasswordOrNull(const EMAccount& account) {
    return account.proxyUser.IsEmpty() ? nullptr : account.proxyPassword.CStr();
}

// SOCKS5 or SOCKS4a (the proxy resolves), on the stream or the TLS
// connection, which take the same arguments.
template <class Connection>
bool ConnectViaSocks(Connection& connection, const EMAccount& account, const char* host,
                     uint16_t port, uint32_t timeoutMs) {
    const char* proxyHost = account.proxyHost.CStr();
    uint16_t proxyPort = EMProtocol::ProxyPort(account);
    if (account.proxyType == kEMProxySocks5)
        return connection.ConnectViaSocks5(host, port, proxyHost, proxyPort, UserOrNull(account),
                                           PasswordOrNull(account), timeoutMs);
    // SOCKS4a has a user field but no password field, so a configured proxy password is not sent
    // on this route.
    return connection.ConnectViaSocks4(host, port, proxyHost, proxyPort, account.proxyUser.CStr(),
                                       true, timeoutMs);
}

// Both hosts a connect would write into a protocol line.
bool CheckHosts(const EMAccount& account, const char* host, ZString* error) {
    // The error text comes from CheckServerHost. The server host is tested first, so when both are
    // bad the message is about that one.
    if (!EMProtocol::CheckServerHost(host, error)) return false;
    return !UsesProxy(account) || EMProtocol::CheckServerHost(account.proxyHost.CStr(), error);
}

} // namespace

uint16_t EMProtocol::ProxyPort(const EMAccount& account) {
    if (account.proxyPort) return account.proxyPort;
    return account.proxyType == kEMProxyHttp ? 7890 : 1080;
}

bool EMMailChannel::ConnectTls(const EMAccount& account, const char* host, uint16_t port,
                               ZString& transcript, ZString* error) {
    // Drops any earlier connection first; otherwise the assignment to m_tls below would leak it,
    // and a leftover stream would stay open beside the new one.
    Close();
    m_lastCode = 0;
    // A refused host returns with no transport created and m_lastCode still 0, so ShouldRetryTls12
    // answers false.
    if (!CheckHosts(account, host, error)) return false;
    m_tls = new ZTlsConnection(m_loop);
    // Trust settings must be in place before the route runs, because the handshake takes place
    // inside its connect call.
    m_tls->SetUseSystemTrustStore(true);
    m_tls->SetInsecure(account.allowInsecureTls);
    // A job already cancelled stops here, before a route line is logged or a connect is started.
    if (EMProtocol::IsJobCancelled()) return Fail(kZNetResultCouldNotConnect, host, port, error);
    if (ConnectTlsRoute(account, host, port, transcript)) return true;
    return Fail(m_lastCode, host, port, error);
}

bool EMMailChannel::ConnectTlsRoute(const EMAccount& account, const char* host, uint16_t port,
                                    ZString& transcript) {
    bool ok;
    if (!UsesProxy(account)) {
        ok = m_tls->Connect(host, port, kDirectTimeoutMs);
    } else {
        LogRoute(transcript, account, false, host, port);
        if (account.proxyType == kEMProxyHttp) {
            ZString authorization;
            if (!account.proxyUser.IsEmpty())
                authorization = EMProxyBasicAuthorization(account.proxyUser, account.proxyPassword);
            // The TLS connection talks to the HTTP proxy itself; HttpTunnel serves only the plain
            // route.
            ok = m_tls->ConnectViaHttpProxy(
                host, port, account.proxyHost.CStr(), EMProtocol::ProxyPort(account),
                kProxyTimeoutMs, authorization.IsEmpty() ? nullptr : authorization.CStr());
            // The string carries the proxy password in merely encoded form. It can be wiped only
            // after the call, which reads it through CStr.
            authorization.SecureClear();
        } else {
            ok = ConnectViaSocks(*m_tls, account, host, port, kProxyTimeoutMs);
        }
    }
    m_lastCode = m_tls->ResultState();
    // A failure must not keep code 0: ShouldRetryTls12 takes 0 as a reason not to retry, and the
    // error text is formatted from this code.
    if (!ok && m_lastCode == 0) m_lastCode = kZNetResultCouldNotConnect;
    return ok;
}

bool EMMailChannel::ConnectPlain(const EMAccount& account, const char* host, uint16_t port,
                                 ZString& transcript, ZString* error) {
    Close();
    m_lastCode = 0;
    if (!CheckHosts(account, host, error)) return false;
    // Close has left m_tls null, so reads and writes use this stream until an upgrade.
    m_stream = new ZTcpStream(m_loop);
    if (!ConnectPlainRoute(account, host, port, transcript))
        return Fail(m_lastCode, host, port, error);
    // Commands and replies alternate: a short last segment must not wait
    // for the peer's delayed ACK.
    m_stream->SetNoDelay(true);
    return true;
}

bool EMMailChannel::ConnectPlainRoute(const EMAccount& account, const char* host, uint16_t port,
                                      ZString& transcript) {
    bool ok;
    if (!UsesProxy(account)) {
        ok = m_stream->Connect(host, port, kDirectTimeoutMs);
    } else {
        LogRoute(transcript, account, true, host, port);
        // Returns directly because HttpTunnel sets m_lastCode itself, possibly from the proxy's
        // reply; the lines below would overwrite that with the stream's own code.
        if (account.proxyType == kEMProxyHttp)
            return HttpTunnel(account, host, port, EMProtocol::ProxyPort(account));
        ok = ConnectViaSocks(*m_stream, account, host, port, kProxyTimeoutMs);
    }
    m_lastCode = ok ? 0 : m_stream->ResultCode();
    if (!ok && m_lastCode == 0) m_lastCode = kZNetResultCouldNotConnect;
    return ok;
}
