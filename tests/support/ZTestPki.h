// Test certificates made by the openssl command line, for servers that read
// PEM files (s_server, dovecot, nginx, stunnel) and clients that trust the CA.
#pragma once

#include <string>

namespace ztest {

// In `dir`: ca.pem and ca.key (P-256, "Test CA") and leaf.pem, leaf.key
// (P-256, localhost and 127.0.0.1, serverAuth) issued by it, and self.pem,
// self.key (self-signed for localhost), valid for two days and readable by
// servers that run as another user. "" on success, else the tool's output.
std::string MakeTestPki(const std::string& dir);

// The same certificates in a temporary folder that goes with the object.
class TlsTestPki {
public:
    TlsTestPki() = default;
    ~TlsTestPki();
    TlsTestPki(const TlsTestPki&) = delete;
    TlsTestPki& operator=(const TlsTestPki&) = delete;

    bool Make(std::string* error);
    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // The contents of one of the files.
    std::string Text(const std::string& name) const;

private:
    std::string m_dir;
};

} // namespace ztest
