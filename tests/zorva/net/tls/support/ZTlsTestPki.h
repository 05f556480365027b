// Certificates for the TLS tests against real servers, made with the openssl
// command line in a temporary folder: a test CA, a leaf for "localhost" and
// 127.0.0.1 signed by it, and a self-signed certificate for "localhost"
// (all P-256, valid for two days). The folder goes with the object.
#pragma once

#include <string>

#include "ZTestServer.h"

namespace ztest {

class TlsTestPki {
public:
    TlsTestPki() = default;
    ~TlsTestPki();
    TlsTestPki(const TlsTestPki&) = delete;
    TlsTestPki& operator=(const TlsTestPki&) = delete;

    bool Make(std::string* error);
    // ca.pem, leaf.pem, leaf.key, self.pem, self.key
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // The contents of one of them.
    std::string Text(const std::string& name) const;

private:
    std::string m_dir;
};

// openssl s_server on {port}: TLS 1.3 only, answering every line reversed
// (-rev), with the given certificate and key files.
ServerSpec OpensslEchoSpec(const std::string& certPath, const std::string& keyPath);

} // namespace ztest
