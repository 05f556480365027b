/*
 * Recovers the JSON behind recorded scripts: EnvelopeText extracts the text, and a parse told not
 * to throw turns malformed text into a discarded value.
 */
#include "ZWebTestView.h"

#include "ZTestWebEnvelope.h"
#include <nlohmann/json.hpp>

namespace ztest {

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
