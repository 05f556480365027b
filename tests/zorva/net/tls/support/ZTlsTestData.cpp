/*
 * Loads JSON test data and makes byte strings from hex members or seeds.
 */
#include "ZTlsTestData.h"

#include "ZTestSupport.h"

#include "ZTestJson.h"
#include <random>

namespace ztest {

nlohmann::json TlsData(const std::string& name) {
    return LoadJson(SourceDir() + "/tests/zorva/net/tls/data/" + name);
}

TlsBytes HexOf(const nlohmann::json& object, const char* key) {
    // A missing or non-string member gives empty bytes; operator[] on a const object requires an
    // existing key.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
    return FromHex(object[key].get<std::string>());
}

TlsBytes SeededBytes(uint32_t seed, size_t count) {
    std::mt19937 generator(seed);
    TlsBytes out(count);
    for (uint8_t& b : out)
        b = uint8_t(generator());
    return out;
}

} // namespace ztest
