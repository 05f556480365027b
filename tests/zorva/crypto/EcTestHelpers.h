// Helpers shared by the curve tests: reference digests from python3's
// hashlib, and hex shorthands.
#pragma once

#include <string>
#include <vector>

namespace ectest {

// One digest per message (hex in, hex out) from Debian python3's hashlib;
// `algo` is a hashlib name such as "sha256". Empty on failure.
std::vector<std::string> PythonDigests(const std::string& algo,
                                       const std::vector<std::string>& messagesHex);

std::string Zeros(size_t bytes);

} // namespace ectest
