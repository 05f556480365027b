// Certificates and key logs of the tests against real TLS servers.
#pragma once

#include <set>
#include <string>

#include "ZTestPki.h"
#include "ZTestServer.h"

namespace ztest {

// The TLS 1.3 secret lines of an NSS key log file.
std::set<std::string> TlsSecretLines(const std::string& path);

// openssl s_server on {port}: TLS 1.3 only, answering every line reversed
// (-rev), with the given certificate and key files.
ServerSpec OpensslEchoSpec(const std::string& certPath, const std::string& keyPath);

} // namespace ztest
