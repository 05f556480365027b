// The single instance: the lock decides first and second, and the
// hand-off socket takes frames from a python3 client: activation, links,
// blanks, an oversized frame, and a client of another user (refused).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "EMBridge.h"
#include "EMInstance.h"
#include "EMShellStart.h"
#include "ZRecordingWebBackend.h"
#include "ZSysClock.h"
#include "ZTestProcess.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"
#include "ZWebView.h"

namespace {

// Sends its input (hex) on the socket argv[1], then waits for the close.
constexpr char kClient[] = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
try:
    s.sendall(bytes.fromhex(sys.stdin.read()))
    s.settimeout(1)
    s.recv(1)
except OSError:
    pass
print("sent")
)";

std::string InstanceFrame(const std::string& text, uint32_t length) {
    std::string frame = "OSTR";
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(char(length >> shift));
    return frame + text;
}

class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.empty());
        // Open to every user, so only the peer check can refuse a stranger.
        ASSERT_EQ(chmod(m_folder.c_str(), 0777), 0);
        ASSERT_EQ(EMInstanceStart(m_folder.c_str()), kEMInstanceFirst);
        ASSERT_EQ(chmod((m_folder + "/instance.sock").c_str(), 0777), 0);
        std::ofstream(m_folder + "/client.py") << kClient;
        chmod((m_folder + "/client.py").c_str(), 0755);
        ZString drop;
        while (EMBridge::PopLaunchAction(drop)) {
        }
    }
    void TearDown() override { EMInstanceStop(); }

    // Runs the client (as user, when given) while serving, then serves a
    // little longer; the launch actions queued.
    std::vector<std::string> Send(const std::string& frame, const std::string& user = "") {
        ztest::ProcessOptions options;
        options.argv = {"/usr/bin/python3", m_folder + "/client.py", m_folder + "/instance.sock"};
        options.pipeStdin = true;
        options.runAsUser = user;
        options.pipeStdout = true;
        ztest::Process client;
        std::string error, line;
        EXPECT_TRUE(client.Start(options, &error)) << error;
        client.WriteAll(ztest::ToHex((const uint8_t*)frame.data(), frame.size()));
        client.CloseStdin();
        uint64_t end = ZSysMonotonicMs() + 3000;
        while (client.Running() && ZSysMonotonicMs() < end) {
            EMShellServeHandOff();
            usleep(2000);
        }
        for (int i = 0; i < 20; ++i, usleep(2000))
            EMShellServeHandOff();
        std::vector<std::string> queued;
        ZString text;
        while (EMBridge::PopLaunchAction(text))
            queued.push_back(text.CStr());
        return queued;
    }

    ztest::TempFolder m_temp{"ostrel-instance"};
    std::string m_folder = m_temp.Path();
};

using Texts = std::vector<std::string>;

TEST_F(Instance, SecondLaunchFindsTheLockHeld) {
    EXPECT_EQ(EMInstanceStart(m_folder.c_str()), kEMInstanceSecond);
}

TEST_F(Instance, FramesFromAClient) {
    struct Case {
        std::string frame;
        Texts queued;
    };
    const Case cases[] = {
        {InstanceFrame("__ACTIVATE__", 12), {}},
        {InstanceFrame("mailto:li@example.cn?subject=你好", 35),
         {"mailto:li@example.cn?subject=你好"}},
        {InstanceFrame("   ", 3), {}},
        {InstanceFrame("  /tmp/a.eml ", 13), {"/tmp/a.eml"}},
        {InstanceFrame("file:///tmp/My%20Mail.eml", 25), {"/tmp/My Mail.eml"}},
        {InstanceFrame(std::string(64 * 1024 + 1, 'a'), 64 * 1024 + 1), {}},
        {InstanceFrame("mailto:a@b", 11), {}},  // announced longer than sent
        {InstanceFrame("mailto:a@bc", 10), {}}, // bytes past the frame
        {"GET / HTTP/1.0\r\n\r\n", {}},
        {InstanceFrame(std::string(64 * 1024, 'b'), 64 * 1024), {std::string(64 * 1024, 'b')}},
    };
    for (const Case& c : cases) {
        Texts queued = Send(c.frame);
        EXPECT_EQ(queued.size(), c.queued.size()) << c.frame.substr(0, 40) << " " << c.frame.size();
        EXPECT_TRUE(queued == c.queued) << c.frame.substr(0, 40);
    }
}

TEST_F(Instance, SendReachesTheFirstInstance) {
    std::vector<std::string> queued;
    // The sender blocks until the frame is written; the listener reads
    // without blocking afterwards.
    ASSERT_TRUE(EMInstanceSend(m_folder.c_str(), "mailto:x@y"));
    ASSERT_TRUE(EMInstanceSend(m_folder.c_str(), ""));
    for (int i = 0; i < 50; ++i, usleep(2000))
        EMShellServeHandOff();
    ZString text;
    while (EMBridge::PopLaunchAction(text))
        queued.push_back(text.CStr());
    EXPECT_EQ(queued, Texts{"mailto:x@y"});
}

TEST_F(Instance, AHandOffRaisesTheLaunchEventOnce) {
    ZRecordingWebBackend* backend = new ZRecordingWebBackend();
    ZWebView* view = ZWebView::CreateWithBackend(backend);
    ASSERT_TRUE(EMInstanceSend(m_folder.c_str(), "mailto:x@y"));
    for (int i = 0; i < 50 && EMBridge::LaunchActionCount() == 0; ++i, usleep(2000))
        EMShellServeHandOff();
    ASSERT_EQ(EMBridge::LaunchActionCount(), 1);
    backend->TakeScripts();
    EMBridge::Pump(view, true);
    EMBridge::Pump(view, true);
    int events = 0;
    for (int32_t i = 0; i < backend->ScriptCount(); ++i)
        events += std::string(backend->Script(i).CStr()).find("ostrel.launchPending") !=
                  std::string::npos;
    EXPECT_EQ(events, 1);
    ZString text;
    EXPECT_TRUE(EMBridge::PopLaunchAction(text));
    EXPECT_STREQ(text.CStr(), "mailto:x@y");
    ZWebView::Destroy(view);
}

TEST_F(Instance, ClientOfAnotherUserIsRefused) {
    if (!ztest::RunningAsRoot()) {
        // Without root no other user can be had; the refusal is then the
        // folder's own 0700 mode, checked below.
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    EXPECT_EQ(Send(InstanceFrame("mailto:evil@x", 13), "nobody"), Texts{});
    EXPECT_EQ(Send(InstanceFrame("mailto:ok@x", 11)), Texts{"mailto:ok@x"});
}

TEST(InstanceFolder, PrivateToTheUser) {
    ztest::TempFolder temp("ostrel-runtime");
    std::string runtime = temp.Path();
    ztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
    ZString folder;
    ASSERT_TRUE(EMInstanceFolder(folder));
    EXPECT_EQ(std::string(folder.CStr()), runtime + "/ostrel");
    struct stat info;
    ASSERT_EQ(lstat(folder.CStr(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder others may enter is not used; the fallback is per user.
    ASSERT_EQ(chmod(folder.CStr(), 0755), 0);
    ZString fallback;
    ztest::ScopedEnv tmp("TMPDIR", runtime.c_str());
    ASSERT_TRUE(EMInstanceFolder(fallback));
    EXPECT_EQ(std::string(fallback.CStr()), runtime + "/ostrel-run-" + std::to_string(getuid()));
}

} // namespace
