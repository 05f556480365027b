// The TLS connection's proxy connects as the channel calls them. The TLS
// client does not offer SOCKS and HTTP CONNECT routes yet; until it does,
// each of these fails like a connect that could not reach the proxy (code
// 7), so a proxied implicit-TLS account reports a clear connect failure.
#pragma once

#include <cstdint>

class ZTlsConnection;

// Each returns true once the tunnel and the handshake are up; on failure
// *code is the network result code.
bool EMTlsConnectViaSocks5(ZTlsConnection& tls, const char* host, uint16_t port,
                           const char* proxyHost, uint16_t proxyPort, const char* user,
                           const char* password, uint32_t timeoutMs, int32_t* code);
bool EMTlsConnectViaSocks4(ZTlsConnection& tls, const char* host, uint16_t port,
                           const char* proxyHost, uint16_t proxyPort, const char* userId,
                           bool proxyResolves, uint32_t timeoutMs, int32_t* code);
// authorization: the whole Proxy-Authorization value, or null for none.
bool EMTlsConnectViaHttpProxy(ZTlsConnection& tls, const char* host, uint16_t port,
                              const char* proxyHost, uint16_t proxyPort, uint32_t timeoutMs,
                              const char* authorization, int32_t* code);
