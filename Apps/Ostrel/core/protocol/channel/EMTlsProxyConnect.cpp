/*
 * All three connects store the could-not-connect code and return false at once; the TLS connection
 * and the other arguments are left unused, so nothing is opened that a caller would have to close.
 * code must not be null.
 */
#include "EMTlsProxyConnect.h"

#include "ZNetResultCode.h"

bool EMTlsConnectViaSocks5(ZTlsConnection&, const char*, uint16_t, const char*, uint16_t,
                           const char*, const char*, uint32_t, int32_t* code) {
    *code = kZNetResultCouldNotConnect;
    return false;
}

bool EMTlsConnectViaSocks4(ZTlsConnection&, const char*, uint16_t, const char*, uint16_t,
                           const char*, bool, uint32_t, int32_t* code) {
    *code = kZNetResultCouldNotConnect;
    return false;
}

bool EMTlsConnectViaHttpProxy(ZTlsConnection&, const char*, uint16_t, const char*, uint16_t,
                              uint32_t, const char*, int32_t* code) {
    *code = kZNetResultCouldNotConnect;
    return false;
}
