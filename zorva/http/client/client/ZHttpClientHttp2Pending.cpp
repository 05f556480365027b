// HTTP/2 requests: the session speaks them once the HTTP/2 exchange is
// wired in. HTTP/2 mode 0 (the default) never comes here.
#include "ZHttpClient.h"

bool ZHttpClient::Http2Request(ZTlsConnection*, const char*, const ZHttpUrl&, ZHttpResponse*) {
    SetErrorOnce(kZNetResultReceiveFailed);
    return false;
}
