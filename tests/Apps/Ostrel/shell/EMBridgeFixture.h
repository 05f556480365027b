// The bridge attached to a recording web view, with the store in a
// temporary data home and the job cancellations counted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EMBridge.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "ZRecordingWebBackend.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTestWebEnvelope.h"
#include "ZWebView.h"

inline int g_cancelAll = 0, g_cancelTests = 0, g_cancelSyncs = 0, g_cancelSends = 0;

inline std::string EnvelopeOf(const ZString& script) {
    return ztest::EnvelopeText(script.CStr());
}

class EMBridgeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder = ztest::MakeTempDir("embridge");
        dataHome = std::make_unique<ztest::ScopedEnv>("XDG_DATA_HOME", folder.c_str());
        backend = new ZRecordingWebBackend();
        view = ZWebView::CreateWithBackend(backend);
        g_cancelAll = g_cancelTests = g_cancelSyncs = g_cancelSends = 0;
        EMJobCancelHooks hooks;
        hooks.cancelAll = [] { ++g_cancelAll; };
        hooks.cancelConnectionTests = [] { ++g_cancelTests; };
        hooks.cancelSyncs = [] { ++g_cancelSyncs; };
        hooks.cancelSends = [] { ++g_cancelSends; };
        EMJobSetCancelHooks(hooks);
        EMBridge::Attach(nullptr, nullptr);
        EMBridge::Attach(view, nullptr);
    }
    void TearDown() override {
        EMBridge::Shutdown();
        ZString drained;
        while (EMBridge::PopLaunchAction(drained)) {
        }
        EMJobSetCancelHooks(EMJobCancelHooks());
        EMBridge::SetThreadStarter(nullptr);
        ZWebView::Destroy(view);
        dataHome.reset();
        ztest::RemoveTree(folder);
    }

    std::string folder;
    std::unique_ptr<ztest::ScopedEnv> dataHome;
    ZRecordingWebBackend* backend = nullptr;
    ZWebView* view = nullptr;
};
