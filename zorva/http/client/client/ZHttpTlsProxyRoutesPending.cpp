// Placeholders until the TLS connection offers proxy tunnels and client
// certificates (see ZHttpTlsProxyRoutes.h).
#include "ZHttpTlsProxyRoutes.h"

// The parameters are unnamed because none is read: the call returns at once, without contacting
// the proxy.
bool ZHttpTlsConnectViaSocks5(ZTlsConnection*, const char*, uint16_t, const char*, uint16_t,
                              const char*, const char*, uint32_t) {
    return false;
}

// Returns before any name lookup, so the flag for resolving at the proxy makes no difference here.
bool ZHttpTlsConnectViaSocks4(ZTlsConnection*, const char*, uint16_t, const char*, uint16_t,
                              const char*, bool, uint32_t) {
    return false;
}

// Fails with or without an authorization value.
bool ZHttpTlsConnectViaHttpProxy(ZTlsConnection*, const char*, uint16_t, const char*, uint16_t,
                                 const char*, uint32_t) {
    return false;
}

bool ZHttpTlsConnectWithClientCertificate(ZTlsConnection*) {
    return false;
}
