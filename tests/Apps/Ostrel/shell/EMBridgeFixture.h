// The bridge attached to a recording web view, with the store in a
// temporary data home and the job cancellations counted.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "EMBridge.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "ZRecordingWebBackend.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTestWebEnvelope.h"
#include "ZThread.h"
#include "ZWebView.h"
#include <nlohmann/json.hpp>

// The cancel hooks that SetUp installs capture nothing and count here. SetUp zeroes all four, so a
// count never carries over from one test to the next.
inline int g_cancelAll = 0, g_cancelTests = 0, g_cancelSyncs = 0, g_cancelSends = 0;

inline std::string EnvelopeOf(const ZString& script) {
    return ztest::EnvelopeText(script.CStr());
}

// A loopback listener that never speaks: connections complete in the
// kernel and then stall; Connected() tells whether any came.
struct LoopbackListener {
    LoopbackListener() {
        // Non-blocking, so that Connected() can return at once when nobody came; a blocking accept
        // would hang a test that expects no connection.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // a{} left sin_port at 0, so the kernel picks a free port here and getsockname reads it
        // back below; no test depends on a fixed port being free.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 8);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~LoopbackListener() { close(fd); }
    bool Connected() {
        // Takes one waiting connection and closes it, so a true answer uses that connection up. A
        // failed accept, as with an empty queue, reads as false.
        int c = accept(fd, nullptr, nullptr);
        if (c >= 0) close(c);
        return c >= 0;
    }
    int fd = -1;
    int port = 0;
};

using EMCommandHandler = void (*)(const char*, ZWebReply*, void*);

class EMBridgeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder = ztest::MakeTempDir("embridge");
        // Set before the bridge is attached, so that what it stores under XDG_DATA_HOME lands in
        // this test's folder.
        dataHome = std::make_unique<ztest::ScopedEnv>("XDG_DATA_HOME", folder.c_str());
        // Handed to the view below. The fixture only reads scripts through this pointer, never
        // deletes it and does not touch it once the view is destroyed.
        backend = new ZRecordingWebBackend();
        view = ZWebView::CreateWithBackend(backend);
        g_cancelAll = g_cancelTests = g_cancelSyncs = g_cancelSends = 0;
        EMJobCancelHooks hooks;
        hooks.cancelAll = [] { ++g_cancelAll; };
        hooks.cancelConnectionTests = [] { ++g_cancelTests; };
        hooks.cancelSyncs = [] { ++g_cancelSyncs; };
        hooks.cancelSends = [] { ++g_cancelSends; };
        EMJobSetCancelHooks(hooks);
        // The bridge is used through static functions and outlives the fixture, so it is first
        // attached to no view and then to this test's.
        EMBridge::Attach(nullptr, nullptr);
        EMBridge::Attach(view, nullptr);
    }
    void TearDown() override {
        // Must come before the view is destroyed: a job still waiting is answered EDROPPED at the
        // shut-down, and that answer is a script run in this view.
        EMBridge::Shutdown();
        ZString drained;
        // Launch actions left in the queue would otherwise be popped by a later test.
        while (EMBridge::PopLaunchAction(drained)) {
        }
        EMJobSetCancelHooks(EMJobCancelHooks());
        EMBridge::SetThreadStarter(nullptr);
        ZWebView::Destroy(view);
        dataHome.reset();
        ztest::RemoveTree(folder);
    }

    // Runs a command; with wait, lets its jobs end and pumps their answers.
    // The last answer (null without wait).
    nlohmann::json Call(EMCommandHandler command, const std::string& args, bool wait = true) {
        ZWebReply reply;
        reply.Create(view, ++lastId);
        command(args.c_str(), &reply, nullptr);
        if (!wait) return nullptr;
        // Gives job threads at least 30 seconds (30000 sleeps of 1 ms) and then goes on, so a
        // stuck job fails the test instead of hanging it.
        for (int i = 0; i < 30000 && EMJobLiveThreads() > 0; ++i)
            ZThread::Sleep(1);
        // Answers of jobs are run in the view by Pump on this thread, so they are recorded only
        // once this loop has emptied the queue.
        while (EMBridge::Pump(view, true)) {
        }
        // Relies on the command having answered: without a new script this would be the envelope
        // of an earlier call.
        return Answer(backend->ScriptCount() - 1);
    }
    nlohmann::json Answer(int index) {
        return nlohmann::json::parse(EnvelopeOf(backend->Script(index)));
    }

    int lastId = 0;
    std::string folder;
    std::unique_ptr<ztest::ScopedEnv> dataHome;
    ZRecordingWebBackend* backend = nullptr;
    ZWebView* view = nullptr;
};
