// Keys and certificates made by openssl for the client-certificate and
// TLS 1.2 tests: key pairs of each type in a folder, loaded into a
// ZTlsPrivateKey through python3's cryptography (the system has no loader).
#pragma once

#include "ZTlsPrivateKey.h"

#include <string>
#include <vector>

namespace ztest {

// "rsa" (2048 bits), "p256", "p384" or "ed25519".
// Writes <dir>/<name>.key (PKCS#8 PEM), <dir>/<name>.pub.pem and a
// self-signed certificate <dir>/<name>.crt (PEM) and <name>.der for CN
// localhost (subjectAltName DNS:localhost, IP:127.0.0.1). False on failure.
bool MakeKeyAndCertificate(const std::string& dir, const std::string& name,
                           const std::string& type);
// The key of a PEM file into `out`; false when python cannot read it.
bool LoadPrivateKey(const std::string& pemPath, ZTlsPrivateKey* out);
// The lines of a key log that start with `label`, in file order.
std::string KeyLogLines(const std::string& path, const std::string& label);
// The bytes of a file.
std::vector<uint8_t> FileBytes(const std::string& path);

} // namespace ztest
