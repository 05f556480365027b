// The reference JSON parser for tests that read JSON vector files or
// compare with it; kept out of ZTestSupport.h, which nearly every test
// includes, because it is costly to compile.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ztest {

// Reads a JSON file (test vectors) with the reference parser; null on failure.
nlohmann::json LoadJson(const std::string& path);

} // namespace ztest
