#include "ZWebTestView.h"

namespace ztest {

std::string EnvelopeText(const std::string& script) {
    static const std::string kHead = "window.__zorvaRecv(JSON.parse(";
    static const std::string kTail = "))";
    if (script.size() < kHead.size() + kTail.size() ||
        script.compare(0, kHead.size(), kHead) != 0 ||
        script.compare(script.size() - kTail.size(), kTail.size(), kTail) != 0) {
        return "";
    }
    std::string literal = script.substr(kHead.size(), script.size() - kHead.size() - kTail.size());
    nlohmann::json text = nlohmann::json::parse(literal, nullptr, false);
    return text.is_string() ? text.get<std::string>() : "";
}

nlohmann::json RecordingView::Envelope(int index) const {
    std::string text = EnvelopeText(backend->Script(index).CStr());
    return nlohmann::json::parse(text, nullptr, false);
}

nlohmann::json RecordingView::Envelopes() const {
    nlohmann::json all = nlohmann::json::array();
    for (int i = 0; i < backend->ScriptCount(); ++i)
        all.push_back(Envelope(i));
    return all;
}

} // namespace ztest
