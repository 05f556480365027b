// A TLS connect that presents the client's certificate, which the TLS
// connection does not offer yet. Until it does, it fails (result 35) and
// leaves the connection unconnected.
#pragma once

class ZTlsConnection;

bool ZHttpTlsConnectWithClientCertificate(ZTlsConnection* tls);
