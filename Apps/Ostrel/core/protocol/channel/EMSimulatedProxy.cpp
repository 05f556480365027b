/*
 * Writes the transcript lines that a proxy handshake would show, without opening a connection. The
 * account's proxy type picks the SOCKS5, HTTP CONNECT or SOCKS4a exchange, and the lines are
 * filled from the account's proxy settings and the target host and port. The server replies are
 * fixed texts that report success.
 */
#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMMailChannel.h"
#include "EMProtocolText.h"

void EMProtocol::AppendSimulatedProxyTranscript(const EMAccount& account, const char* host,
                                                uint16_t port, ZString& transcript) {
    // Without a proxy type or a proxy host nothing is added, so a caller need not test for a proxy
    // first.
    if (account.proxyType == kEMProxyNone || account.proxyHost.IsEmpty()) return;
    const char* proxy = account.proxyHost.CStr();
    unsigned proxyPort = ProxyPort(account);
    // A null or empty host is shown as the placeholder, so no line is formatted with a null
    // target.
    const char* target = host && host[0] ? host : kEMDemoPlaceholderHost;
    const char* user = account.proxyUser.CStr();
    bool withUser = !account.proxyUser.IsEmpty();
    switch (account.proxyType) {
    case kEMProxySocks5:
        AppendFormat(transcript, "P: [SOCKS5] Connect %s:%u -> %s:%u\n", proxy, proxyPort, target,
                     unsigned(port));
        if (withUser) {
            // Bytes in the greeting: version 5, one method offered, method 2 (user name and
            // password); without a user the method is 0.
            AppendFormat(transcript, "P: C: 05 01 02 (RFC 1928 Greeting, RFC 1929 Auth User=%s)\n",
                         user);
            AppendFormat(transcript, "P: S: 05 02 -> 01 00 (SOCKS5 Auth OK)\n");
        } else {
            AppendFormat(transcript, "P: C: 05 01 00 (RFC 1928 Greeting, No-Auth)\n");
            AppendFormat(transcript, "P: S: 05 00 (Method Accepted)\n");
        }
        AppendFormat(transcript, "P: C: 05 01 00 03 %s:%u (SOCKS5 CONNECT)\n", target,
                     unsigned(port));
        AppendFormat(transcript, "P: S: 05 00 00 01 0.0.0.0:0 (SOCKS5 Tunnel Established)\n");
        return;
    case kEMProxyHttp:
        AppendFormat(transcript, "P: [HTTP-PROXY] Connect %s:%u -> %s:%u\n", proxy, proxyPort,
                     target, unsigned(port));
        AppendFormat(transcript, "P: C: CONNECT %s:%u HTTP/1.1\n", target, unsigned(port));
        // The password is not read here; the line shows a mask and the user name.
        if (withUser)
            AppendFormat(transcript, "P: C: Proxy-Authorization: Basic ******** (User=%s)\n", user);
        AppendFormat(transcript, "P: S: HTTP/1.1 200 Connection Established\n");
        return;
    case kEMProxySocks4a:
        AppendFormat(transcript, "P: [SOCKS4] Connect %s:%u -> %s:%u\n", proxy, proxyPort, target,
                     unsigned(port));
        AppendFormat(transcript, "P: C: 04 01 %u %s (SOCKS4a CONNECT)\n", unsigned(port), target);
        AppendFormat(transcript, "P: S: 00 5A (90 Request Granted)\n");
        return;
    default:
        return;
    }
}
