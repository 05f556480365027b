/*
 * Plays the page against the bridge: Call posts a request into the view's backend, and Drain
 * parses the envelopes the bridge ran there in answer. Both empty the backend's script list, so an
 * old envelope is never taken for a new answer. SetUp redirects the data home before attaching the
 * bridge, and TearDown shuts the bridge down while the view still exists.
 */
#include "EMShellFixture.h"

#include "EMBridge.h"
#include "ZTestWebEnvelope.h"
#include <nlohmann/json.hpp>

void EMShellFixture::SetUp() {
    folder = ztest::MakeTempDir("emshell");
    dataHome = std::make_unique<ztest::ScopedEnv>("XDG_DATA_HOME", folder.c_str());
    backend = new ZRecordingWebBackend();
    view = ZWebView::CreateWithBackend(backend);
    EMBridge::Attach(nullptr, nullptr);
    EMBridge::Attach(view, nullptr);
}

void EMShellFixture::TearDown() {
    EMBridge::Shutdown();
    ZString drained;
    while (EMBridge::PopLaunchAction(drained)) {
    }
    ZWebView::Destroy(view);
    dataHome.reset();
    ztest::RemoveTree(folder);
}

nlohmann::json EMShellFixture::Drain() {
    nlohmann::json out = nlohmann::json::array();
    for (int32_t i = 0; i < backend->ScriptCount(); ++i) {
        std::string text = ztest::EnvelopeText(backend->Script(i).CStr());
        // Parsed without exceptions: text that is not JSON becomes a discarded value in the array.
        out.push_back(nlohmann::json::parse(text, nullptr, false));
    }
    backend->TakeScripts();
    return out;
}

nlohmann::json EMShellFixture::Call(const std::string& method, const std::string& args) {
    backend->TakeScripts();
    // args is inserted as it stands, so it must be valid JSON itself, and method must need no
    // escaping.
    std::string request = R"({"t":"req","id":)" + std::to_string(nextId++) + R"(,"m":")" + method +
                          R"(","a":)" + args + "}";
    backend->Post(request.c_str());
    nlohmann::json all = Drain();
    return all.empty() ? nlohmann::json() : all[0];
}
