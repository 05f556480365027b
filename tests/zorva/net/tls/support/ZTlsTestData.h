// Test data of the TLS tests: the RFC 8448 trace values and the captured
// openssl messages kept in tests/zorva/net/tls/data, and small byte helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ztest {

using TlsBytes = std::vector<uint8_t>;

// A JSON file of tests/zorva/net/tls/data; null when it cannot be read.
nlohmann::json TlsData(const std::string& name);
// The bytes of a hex string member.
TlsBytes HexOf(const nlohmann::json& object, const char* key);
// Pseudo-random bytes from a seeded generator (reproducible cases).
TlsBytes SeededBytes(uint32_t seed, size_t count);

} // namespace ztest
