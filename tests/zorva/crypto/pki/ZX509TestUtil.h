// Reading certificate fixtures for the X.509 tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace x509test {

using Der = std::vector<uint8_t>;

// Folder of the generated chain corpus.
std::string ChainDir();
// Every CERTIFICATE block of a PEM file, in order (decoded with ZPem).
std::vector<Der> ReadPemCerts(const std::string& path);
// Current time as 14 UTC digits.
std::string Now();

// DER building for hand-made certificates.
Der Tlv(uint8_t tag, const Der& content);
Der Cat(std::initializer_list<Der> parts);
Der Oid(std::initializer_list<uint8_t> content);
// Extension: OID content, critical byte (-1 for none) and the value bytes.
Der Extension(const Der& oidContent, int criticalByte, const Der& value);
// A structurally valid (unsigned) v3 certificate with these extensions
// (none at all when empty) and this subject CN; issued by `issuerCn` (""
// for the subject itself), with an emailAddress after the subject's CN
// when `email` is not empty.
Der MakeCert(const std::vector<Der>& extensions, const std::string& cn = "x",
             const std::string& issuerCn = "", const std::string& email = "");
// SubjectAltName extension value from (tag, bytes) entries.
Der SanValue(const std::vector<std::pair<uint8_t, std::string>>& names);

} // namespace x509test
