// TLS connects that need what the TLS connection does not offer yet: the
// tunnels through SOCKS4/4a, SOCKS5 and HTTP CONNECT proxies, and client
// certificates. Until it does, each fails as a connect failure (result 7;
// 35 for a client certificate) and leaves the connection unconnected.
#pragma once

#include <cstdint>

class ZTlsConnection;

bool ZHttpTlsConnectViaSocks5(ZTlsConnection* tls, const char* host, uint16_t port,
                              const char* proxyHost, uint16_t proxyPort, const char* user,
                              const char* password, uint32_t timeoutMs);
bool ZHttpTlsConnectViaSocks4(ZTlsConnection* tls, const char* host, uint16_t port,
                              const char* proxyHost, uint16_t proxyPort, const char* userId,
                              bool proxyResolves, uint32_t timeoutMs);
bool ZHttpTlsConnectViaHttpProxy(ZTlsConnection* tls, const char* host, uint16_t port,
                                 const char* proxyHost, uint16_t proxyPort,
                                 const char* authorization, uint32_t timeoutMs);
bool ZHttpTlsConnectWithClientCertificate(ZTlsConnection* tls);
