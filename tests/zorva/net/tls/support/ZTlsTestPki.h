// Certificates and key logs of the tests against real TLS servers.
#pragma once

#include <set>
#include <string>

#include "ZTestServer.h"

namespace ztest {

// Made by the openssl command line in `dir`: ca.pem and ca.key (P-256, "Test
// CA") and leaf.pem, leaf.key (P-256, localhost and 127.0.0.1, serverAuth)
// issued by it, and self.pem, self.key (self-signed for localhost), valid
// for two days. "" on success, else the tool's output.
std::string MakeTestPki(const std::string& dir);
// The TLS 1.3 secret lines of an NSS key log file.
std::set<std::string> TlsSecretLines(const std::string& path);

// The same certificates in a temporary folder that goes with the object.
class TlsTestPki {
public:
    TlsTestPki() = default;
    ~TlsTestPki();
    TlsTestPki(const TlsTestPki&) = delete;
    TlsTestPki& operator=(const TlsTestPki&) = delete;

    bool Make(std::string* error);
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // The contents of one of the files.
    std::string Text(const std::string& name) const;

private:
    std::string m_dir;
};

// openssl s_server on {port}: TLS 1.3 only, answering every line reversed
// (-rev), with the given certificate and key files.
ServerSpec OpensslEchoSpec(const std::string& certPath, const std::string& keyPath);

} // namespace ztest
