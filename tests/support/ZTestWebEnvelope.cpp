/*
 * Matches a script's fixed head and tail, then has the JSON parser unescape the literal between
 * them.
 */
#include "ZTestWebEnvelope.h"

#include <nlohmann/json.hpp>

namespace ztest {

std::string EnvelopeText(const std::string& script) {
    static const std::string kHead = "window.__zorvaRecv(JSON.parse(";
    static const std::string kTail = "))";
    // The length is tested first so that head and tail cannot overlap and the subtraction below
    // cannot wrap.
    if (script.size() < kHead.size() + kTail.size() ||
        script.compare(0, kHead.size(), kHead) != 0 ||
        script.compare(script.size() - kTail.size(), kTail.size(), kTail) != 0) {
        return "";
    }
    std::string literal = script.substr(kHead.size(), script.size() - kHead.size() - kTail.size());
    // With exceptions off, malformed JSON gives a discarded value, which is not a string and so
    // returns "".
    nlohmann::json text = nlohmann::json::parse(literal, nullptr, false);
    return text.is_string() ? text.get<std::string>() : "";
}

} // namespace ztest
