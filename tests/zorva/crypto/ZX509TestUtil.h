// Reading certificate fixtures for the X.509 tests.
#pragma once

#include <cstdint>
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

} // namespace x509test
