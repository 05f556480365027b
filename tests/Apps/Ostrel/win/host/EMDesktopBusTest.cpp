// The host's desktop services against real peers on a private session
// bus: notifications through python3-dbusmock's notification daemon (the
// arguments, the cut texts, the default action), the file manager's
// ShowItems through a python3 fake, and URLs opened through a temporary
// XDG association to a recording handler (no shell in between).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "EMDesktopHost.h"
#include "EMDesktopSys.h"
#include "EMShellState.h"
#include "EMStore.h"
#include "ZSysClock.h"
#include "ZTestProcess.h"
#include "ZTestSessionBus.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"
#include "ZUiLoop.h"

namespace {

// The program's one bus, made before anything could reach another: GIO
// ends the process when the bus it used goes away.
ztest::TestSessionBus& g_bus = ztest::SharedSessionBus();

constexpr char kPython[] = "/usr/bin/python3";

// Serves org.freedesktop.FileManager1 and appends each ShowItems call's
// URIs (JSON) to argv[1].
constexpr char kFileManager[] = R"(
import dbus, dbus.service, json, sys
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
class FM(dbus.service.Object):
    @dbus.service.method('org.freedesktop.FileManager1', in_signature='ass', out_signature='')
    def ShowItems(self, uris, startup):
        with open(sys.argv[1], 'a') as f:
            f.write(json.dumps([str(u) for u in uris]) + '\n')
bus = dbus.SessionBus()
name = dbus.service.BusName('org.freedesktop.FileManager1', bus)
FM(bus, '/org/freedesktop/FileManager1')
print('ready', flush=True)
GLib.MainLoop().run()
)";

// Prints the calls the notification mock recorded, as JSON.
constexpr char kNotifyCalls[] = R"(
import dbus, json
o = dbus.SessionBus().get_object('org.freedesktop.Notifications', '/org/freedesktop/Notifications')
calls = o.GetCalls(dbus_interface='org.freedesktop.DBus.Mock')
print(json.dumps([[str(c[1]), [str(a) if not isinstance(a, (dbus.Array, dbus.Dictionary)) else [str(x) for x in a] for a in c[2]]] for c in calls]))
)";

// Makes the mock daemon emit ActionInvoked with the notification id from argv[1] and the action
// key from argv[2], as if the user had clicked. The signature 'us' is an unsigned 32-bit number
// followed by a string.
constexpr char kEmitAction[] = R"(
import dbus, sys
o = dbus.SessionBus().get_object('org.freedesktop.Notifications', '/org/freedesktop/Notifications')
o.EmitSignal('org.freedesktop.Notifications', 'ActionInvoked', 'us',
             [dbus.UInt32(int(sys.argv[1])), sys.argv[2]], dbus_interface='org.freedesktop.DBus.Mock')
)";

// Polls for an owner of the bus name in argv[1], 200 times at 25 ms, so about 5 seconds at most.
// The exit code carries the answer: 0 once owned, 1 on timeout.
constexpr char kWaitName[] = R"(
import dbus, sys, time
bus = dbus.SessionBus()
for _ in range(200):
    if bus.name_has_owner(sys.argv[1]):
        sys.exit(0)
    time.sleep(0.025)
sys.exit(1)
)";

// Keeps turning the UI loop for the full time, even if nothing happens, so that bus traffic can be
// handled. A plain sleep would leave the loop's callbacks waiting.
void Pump(int ms) {
    uint64_t end = ZSysMonotonicMs() + uint64_t(ms);
    while (ZSysMonotonicMs() < end)
        ZUiLoopWait(5);
}

// The bus and the script folder are set up once for the whole suite, which is why the members are
// static. Each test starts the peer it needs through Serve and runs the short helper scripts
// through Python. A peer is a ztest::Process owned by the test itself.
class DesktopBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_temp = new ztest::TempFolder("ostrel-bus");
        s_folder = s_temp->Path();
        std::string error;
        ASSERT_TRUE(g_bus.Start(&error)) << error;
        Script("wait.py", kWaitName);
        Script("calls.py", kNotifyCalls);
        Script("emit.py", kEmitAction);
        Script("fm.py", kFileManager);
    }
    static void TearDownTestSuite() { delete s_temp; }
    static void Script(const std::string& name, const char* text) {
        std::ofstream(s_folder + "/" + name) << text;
    }
    // The arguments are pasted in as they stand, script name first: "emit.py 2 default" runs
    // emit.py from the suite folder with two arguments.
    static int Python(const std::string& args, std::string* out = nullptr) {
        int code = -1;
        std::string text =
            ztest::RunCommand(std::string(kPython) + " " + s_folder + "/" + args, "", &code);
        if (out != nullptr) *out = text;
        return code;
    }
    // A started process has not necessarily claimed its bus name yet, so success also requires
    // wait.py to see an owner. If the start fails, the && skips that wait.
    static bool Serve(ztest::Process* process, const std::vector<std::string>& argv,
                      const char* name) {
        ztest::ProcessOptions options;
        options.argv = argv;
        options.workDir = s_folder;
        options.logPath = s_folder + "/peer.log";
        std::string error;
        return process->Start(options, &error) && Python(std::string("wait.py ") + name) == 0;
    }

    // A pointer, so that the folder is made and removed with the suite and not during static
    // initialisation and program exit.
    static ztest::TempFolder* s_temp;
    static std::string s_folder;
};

ztest::TempFolder* DesktopBus::s_temp = nullptr;
std::string DesktopBus::s_folder;

// A global, so that the lambda given to EMSysNotify can count without capturing anything.
int g_defaultActions = 0;

TEST_F(DesktopBus, NotificationArgumentsCutsAndDefaultAction) {
    ztest::Process daemon;
    ASSERT_TRUE(Serve(&daemon, {kPython, "-m", "dbusmock", "--template", "notification_daemon"},
                      "org.freedesktop.Notifications"));
    EMDesktopHost host;
    // Nothing while no tray shows the icon.
    EMShell().trayAdded = false;
    host.ShowTrayBalloon("t", "x");
    EMShell().trayAdded = true;
    // Both texts exceed their limits, which count UTF-16 units and not bytes. Each title character
    // is 3 bytes but one unit, so 63 of the 70 remain, 189 bytes. The emoji takes 2 of the body's
    // 255 units, which leaves room for 253 of the 300 letters.
    std::string title, text(300, 'a');
    for (int i = 0; i < 70; ++i)
        title += "邮";
    host.ShowTrayBalloon(title.c_str(), ("😀" + text).c_str());
    Pump(300);
    std::string out;
    ASSERT_EQ(Python("calls.py", &out), 0) << out;
    nlohmann::json calls = nlohmann::json::parse(out);
    // Exactly one call also proves that the balloon requested while trayAdded was false never
    // reached the daemon.
    ASSERT_EQ(calls.size(), 1u) << out;
    EXPECT_EQ(calls[0][0], "Notify");
    // Notify's arguments in order, each turned into a string or a list of strings by calls.py: 0
    // is the application name, 3 the summary, 4 the body, 5 the actions as key and label pairs, 7
    // the timeout. That is why the timeout is compared with "-1" as text.
    const nlohmann::json& a = calls[0][1];
    EXPECT_EQ(a[0], "霁屿邮件");
    EXPECT_EQ(a[3], title.substr(0, 63 * 3));   // 63 units
    EXPECT_EQ(a[4], "😀" + text.substr(0, 253)); // the pair takes two
    EXPECT_EQ(a[5], nlohmann::json::array({"default", "打开霁屿邮件"}));
    EXPECT_EQ(a[7], "-1");
    // Only the default action of our own notification restores.
    ASSERT_TRUE(EMSysNotify("a", "b", [] { ++g_defaultActions; }));
    Pump(300);
    // First the right id with a wrong key, then the right key with a foreign id. The loop runs
    // before the count is checked, so a wrongly accepted signal would have had time to show.
    ASSERT_EQ(Python("emit.py 2 other"), 0);
    ASSERT_EQ(Python("emit.py 99 default"), 0);
    Pump(300);
    EXPECT_EQ(g_defaultActions, 0);
    ASSERT_EQ(Python("emit.py 2 default"), 0);
    Pump(300);
    EXPECT_EQ(g_defaultActions, 1);
    EMShell().trayAdded = false;
}

TEST_F(DesktopBus, RevealShowsItemsOnlyInsideTheDataRoot) {
    // The blank in the folder name, like the one in the file name, makes the expected URI show
    // percent-encoding.
    std::string root = s_folder + "/data root";
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_TRUE(EMStore::Init(root.c_str()));
    std::ofstream(root + "/a b.eml") << "x";
    std::ofstream(s_folder + "/outside.eml") << "x";
    ztest::Process fm;
    std::string calls = s_folder + "/showitems.json";
    ASSERT_TRUE(Serve(&fm, {kPython, s_folder + "/fm.py", calls}, "org.freedesktop.FileManager1"));
    EMDesktopHost host;
    host.RevealPath((s_folder + "/outside.eml").c_str());
    // This path starts with the root's own text but leads to a file that exists outside it, so
    // neither a prefix comparison nor a missing file would explain a refusal.
    host.RevealPath((root + "/../outside.eml").c_str());
    host.RevealPath((root + "/a b.eml").c_str());
    std::string text;
    // Read with no wait in between, so the test relies on the peer having written its line by the
    // time RevealPath returns.
    ASSERT_TRUE(ztest::ReadFile(calls, &text));
    // Comparing the whole file, not searching it, also shows that the two outside paths produced
    // no call.
    EXPECT_EQ(text, "[\"file://" + s_folder + "/data%20root/a%20b.eml\"]\n");
    EMStore::Shutdown();
}

TEST_F(DesktopBus, OpenUrlReachesTheDefaultHandlerWithoutAShell) {
    // The association lives in the XDG folders GIO reads at its first use.
    std::string data =
        getenv("XDG_DATA_HOME") != nullptr ? getenv("XDG_DATA_HOME") : s_folder + "/xdg-data";
    std::string config =
        getenv("XDG_CONFIG_HOME") != nullptr ? getenv("XDG_CONFIG_HOME") : s_folder + "/xdg-config";
    // Folders already set in the environment are kept, and only unset ones fall back to the suite
    // folder. Exporting them makes both this process and its children look there.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    int code = 0;
    // The streams below cannot create folders, so both have to exist first.
    ztest::RunCommand("mkdir -p '" + data + "/applications' '" + config + "'", "", &code);
    std::string record = s_folder + "/opened.txt";
    std::string handler = s_folder + "/record.sh";
    // The handler appends its first argument as one line. The quotes around $1 keep the script's
    // own shell from splitting or expanding the URL, so the record shows exactly what was passed.
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
    chmod(handler.c_str(), 0755);
    // The %u in Exec stands for a single URL, which arrives as the handler's $1.
    std::ofstream(data + "/applications/ostrel-test-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << handler
        << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;\n";
    std::ofstream(config + "/mimeapps.list")
        << "[Default Applications]\n"
           "x-scheme-handler/https=ostrel-test-recorder.desktop\n"
           "x-scheme-handler/http=ostrel-test-recorder.desktop\n"
           "x-scheme-handler/mailto=ostrel-test-recorder.desktop\n";
    EMDesktopHost host;
    const char* refused[] = {"HTTPS://example.org/", "javascript:alert(1)", "file:///etc/passwd",
                             ""};
    for (const char* url : refused)
        host.OpenUrl(url);
    // A shell on the way would run both substitutions and change the recorded text. ${IFS} would
    // give touch its separator without a blank in the URL.
    host.OpenUrl("https://example.org/a?b=$(touch${IFS}pwned)&c=`id`");
    host.OpenUrl("mailto:li@example.cn");
    std::string text;
    // The handlers run on their own after OpenUrl, and either may finish first, so the loop waits
    // for both lines, up to 250 times 20 ms or 5 seconds.
    for (int i = 0; i < 250 && (text.find("mailto:") == std::string::npos ||
                                text.find("https:") == std::string::npos);
         ++i) {
        usleep(20 * 1000);
        ztest::ReadFile(record, &text);
    }
    EXPECT_NE(text.find("https://example.org/a?b=$(touch${IFS}pwned)&c=`id`\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("mailto:li@example.cn\n"), std::string::npos) << text;
    // One line per opened URL, so two lines mean that none of the refused ones was recorded.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_FALSE(ztest::FileExists(s_folder + "/pwned"));
}

} // namespace
