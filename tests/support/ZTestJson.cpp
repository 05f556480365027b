/*
 * An unreadable file gives a JSON null; malformed text gives a discarded value, not an exception.
 */
#include "ZTestJson.h"

#include "ZTestSupport.h"

namespace ztest {

nlohmann::json LoadJson(const std::string& path) {
    std::string text;
    if (!ReadFile(path, &text)) return nullptr;
    return nlohmann::json::parse(text, nullptr, false);
}

} // namespace ztest
