// Certificates and key logs of the tests against real TLS servers.
#pragma once

#include <set>
#include <string>

namespace ztest {

// Made by the openssl command line in `dir`: ca.pem and ca.key (P-256, "Test
// CA") and leaf.pem, leaf.key (P-256, localhost, serverAuth) issued by it,
// valid for two days. "" on success, else the tool's output.
std::string MakeTestPki(const std::string& dir);
// The TLS 1.3 secret lines of an NSS key log file.
std::set<std::string> TlsSecretLines(const std::string& path);

} // namespace ztest
