// The built program with its page, used as a user would under the test
// display (openbox) and a private session bus, from a fresh home: the page
// seeds the demo workspace and lists the INBOX, Return opens the selected
// message, Ctrl+N composes and Ctrl+Enter sends; a second launch with a
// mailto: link hands it to the first, whose page opens a composer with it.
// Only real keys (xdotool) drive the page; the results are read from the
// store's index file and from screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ZTestDesktopUser.h"
#include "ZTestDisplay.h"
#include "ZTestProcess.h"
#include "ZTestSessionBus.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"

namespace {

// A fresh home for the program: its own HOME and XDG data, config and
// cache folders (set through env(1): a variable the test process has
// would win over an added one). The runtime folder stays the display's:
// the web engine's sandbox binds the accessibility bus found there.
class FreshHome {
public:
    FreshHome() {
        for (const char* sub : {"/data", "/config", "/cache"})
            mkdir((m_folder + sub).c_str(), 0700);
    }
    const std::string& Folder() const { return m_folder; }
    std::string IndexPath() const { return m_folder + "/data/BrenlowMail/mail_index.jsonl"; }

    bool Start(ztest::Process* process, const std::vector<std::string>& args) const {
        ztest::ProcessOptions options;
        options.argv = {"env",
                        "HOME=" + m_folder,
                        "XDG_DATA_HOME=" + m_folder + "/data",
                        "XDG_CONFIG_HOME=" + m_folder + "/config",
                        "XDG_CACHE_HOME=" + m_folder + "/cache",
                        "TMPDIR=" + m_folder,
                        OSTREL_PROGRAM};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.workDir = m_folder;
        options.logPath = m_folder + "/program-" + std::to_string(++m_runs) + ".log";
        std::string error;
        bool started = process->Start(options, &error);
        EXPECT_TRUE(started) << error;
        return started;
    }
    std::string Logs() const {
        std::string all, one;
        for (int i = 1; i <= m_runs; ++i)
            if (ztest::ReadFile(m_folder + "/program-" + std::to_string(i) + ".log", &one))
                all += one;
        return all;
    }

    // The index line of a message in `folder` with this subject, once the
    // store has saved one (null when none came within timeoutMs).
    nlohmann::json WaitIndexed(const std::string& folder, const std::string& subject,
                               int timeoutMs) const {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            std::string text;
            ztest::ReadFile(IndexPath(), &text);
            size_t at = 0;
            while (at < text.size()) {
                size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                nlohmann::json line =
                    nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
                at = end + 1;
                if (line.is_object() && line.value("folderId", "") == folder &&
                    line.value("subject", "") == subject)
                    return line;
            }
            usleep(100 * 1000);
        }
        return nullptr;
    }

private:
    ztest::TempFolder m_temp{"ostrel-e2e"};
    std::string m_folder = m_temp.Path();
    mutable int m_runs = 0;
};

// Python with PIL on screenshots; its one line of output as a number.
int PilNumber(const std::string& script) {
    int code = -1;
    std::string out = ztest::RunPython("from PIL import Image, ImageChops\n" + script, "", &code);
    int value = -1;
    EXPECT_EQ(sscanf(out.c_str(), "%d", &value), 1) << out;
    return value;
}

int Colours(const std::string& png) {
    return PilNumber("print(len(Image.open('" + png + "').convert('RGB').getcolors(1 << 24)))\n");
}

// Pixels that differ between two shots of a window, in the part right of
// the message list.
int ChangedInReader(const std::string& a, const std::string& b) {
    return PilNumber("x = Image.open('" + a + "').convert('RGB')\n" + "y = Image.open('" + b +
                     "').convert('RGB')\n" +
                     "w, h = x.size\n"
                     "d = ImageChops.difference(x, y).crop((int(w * 0.3), 0, w, h)).convert('L')\n"
                     "print(sum(1 for p in d.getdata() if p > 24))\n");
}

// Shoots the window into `png` until two shots in a row agree: what the
// page was still drawing has been drawn.
void ShootSettled(ztest::TestDisplay* display, const std::string& window, const std::string& png) {
    std::string last = png + ".last.png";
    display->Run("import -window " + window + " '" + last + "'");
    for (int i = 0; i < 50; ++i) {
        usleep(200 * 1000);
        display->Run("import -window " + window + " '" + png + "'");
        if (ChangedInReader(last, png) < 50) return;
        display->Run("cp '" + png + "' '" + last + "'");
    }
}

// Shoots the window into `png` until it differs from `before` in the
// reader's part by a drawn pane (false when that did not happen).
bool ShootChanged(ztest::TestDisplay* display, const std::string& window, const std::string& before,
                  const std::string& png) {
    for (int i = 0; i < 50; ++i) {
        usleep(200 * 1000);
        display->Run("import -window " + window + " '" + png + "'");
        if (ChangedInReader(before, png) >= 2000) return true;
    }
    return false;
}

TEST(EMEndToEndGui, DemoReadComposeSendAndAMailtoHandOff) {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    ASSERT_NE(display, nullptr) << error;
    ASSERT_TRUE(ztest::SharedSessionBus().Start(&error)) << error;
    FreshHome home;
    ztest::Process program;
    ASSERT_TRUE(home.Start(&program, {}));

    // The page has seeded the demo workspace and listed the INBOX when it
    // shows the window.
    ztest::DesktopUser user(display, "--pid " + std::to_string(program.Pid()));
    std::string window = user.WaitFocused(60000);
    ASSERT_FALSE(window.empty()) << home.Logs();
    EXPECT_TRUE(ztest::FileExists(home.Folder() + "/data/BrenlowMail/ostrel_settings.json"));

    // Return opens the selected (first) message: the reader right of the
    // list, empty before, shows it.
    std::string before = home.Folder() + "/before.png", after = home.Folder() + "/after.png";
    ShootSettled(display, window, before);
    user.Keys("Return");
    EXPECT_TRUE(ShootChanged(display, window, before, after)) << home.Logs();

    // Ctrl+N, the fields in their tab order, Ctrl+Enter.
    // A loaded machine may take seconds to show the composer: type once it
    // has drawn.
    std::string composing = home.Folder() + "/composing.png";
    user.Keys("ctrl+n");
    ShootChanged(display, window, after, composing);
    usleep(300 * 1000);
    user.Type("li@example.cn");
    user.Keys("Tab");
    user.Type("End to end 1");
    user.Keys("Tab");
    user.Type("Typed by a user.");
    user.Keys("ctrl+Return");
    nlohmann::json sent = home.WaitIndexed("SENT", "End to end 1", 30000);
    ASSERT_TRUE(sent.is_object()) << home.Logs();
    EXPECT_NE(sent.value("toList", "").find("li@example.cn"), std::string::npos) << sent.dump();
    EXPECT_NE(sent.value("snippet", "").find("Typed by a user."), std::string::npos) << sent.dump();

    // A second launch hands its link over and ends; the first one's page
    // opens a composer with the link's recipient and subject (decoded),
    // the body focused.
    std::string sending = home.Folder() + "/sending.png", linking = home.Folder() + "/linking.png";
    ShootSettled(display, window, sending); // the composer has closed
    ztest::Process second;
    ASSERT_TRUE(
        home.Start(&second, {"mailto:wang@example.cn?subject=Hand%20off%20%E4%BD%A0%E5%A5%BD"}));
    for (int i = 0; i < 300 && second.Running(); ++i)
        usleep(50 * 1000);
    int status = second.Stop();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << home.Logs();
    ASSERT_TRUE(ShootChanged(display, window, sending, linking)) << home.Logs(); // composer open
    ASSERT_FALSE(user.WaitFocused(30000).empty());
    user.Type("From the link.");
    user.Keys("ctrl+Return");
    nlohmann::json linked = home.WaitIndexed("SENT", "Hand off 你好", 30000);
    ASSERT_TRUE(linked.is_object()) << home.Logs();
    EXPECT_NE(linked.value("toList", "").find("wang@example.cn"), std::string::npos)
        << linked.dump();
    EXPECT_NE(linked.value("snippet", "").find("From the link."), std::string::npos)
        << linked.dump();

    // The screen shows the program, not a blank fill.
    std::string screen = home.Folder() + "/screen.png";
    display->Run("import -window root '" + screen + "'");
    EXPECT_GT(Colours(screen), 16);

    status = program.Stop(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << home.Logs();
}

} // namespace
