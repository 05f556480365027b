// Placeholder until the TLS connection offers client certificates (see
// ZHttpTlsClientCertificate.h).
#include "ZHttpTlsClientCertificate.h"

bool ZHttpTlsConnectWithClientCertificate(ZTlsConnection*) {
    return false;
}
