// Helpers shared by the curve tests: reference digests from python3's
// hashlib, and hex shorthands.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ectest {

// One digest per message (hex in, hex out) from Debian python3's hashlib;
// `algo` is a hashlib name such as "sha256". Empty on failure.
std::vector<std::string> PythonDigests(const std::string& algo,
                                       const std::vector<std::string>& messagesHex);

// The same with a hash name per message.
std::vector<std::string> PythonDigests(const std::vector<std::string>& algos,
                                       const std::vector<std::string>& messagesHex);

// CAVP response files: records of "Key = value" lines under "[section]"
// headers, e.g. "[P-256,SHA-384]".
struct CavpRecord {
    std::string section;
    std::map<std::string, std::string> fields;
};
std::vector<CavpRecord> ReadCavp(const std::string& path);

// Hex of `hex` left-padded with zeros (or, past leading zero bytes, cut to
// its leading bytes) to `bytes`.
std::string FitHex(const std::string& hex, size_t bytes);

std::string Zeros(size_t bytes);

} // namespace ectest
