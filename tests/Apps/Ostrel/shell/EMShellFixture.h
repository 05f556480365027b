// The bridge on a recording web view over a store in a temporary data
// folder: a test plays the page with Call and reads the envelope answered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "ZRecordingWebBackend.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZWebView.h"

class EMShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Posts {"t":"req","id":n,"m":method,"a":args} and returns the envelope
    // of the first script run since (null when none was run).
    nlohmann::json Call(const std::string& method, const std::string& args = "{}");
    // Envelopes run since the last call to Drain, parsed.
    nlohmann::json Drain();
    // The store's data root.
    std::string DataRoot() const { return folder + "/BrenlowMail"; }

    std::string folder;
    std::unique_ptr<ztest::ScopedEnv> dataHome;
    ZRecordingWebBackend* backend = nullptr;
    ZWebView* view = nullptr;
    int64_t nextId = 1;
};
