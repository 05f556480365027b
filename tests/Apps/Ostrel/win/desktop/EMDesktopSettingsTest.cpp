// The desktop settings file and the autostart entry, under a temporary
// configuration folder; and what "win.close" does with them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "EMDesktopHost.h"
#include "EMDesktopSettings.h"
#include "EMShellState.h"
#include "ZPath.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"

namespace {

// Checks the close-to-tray setting and the autostart entry at two levels: first the free read and
// write functions against real files, then EMDesktopHost's setters against what those functions
// read back. The fixture points ZPath's data folder at a new temporary folder before each test and
// clears that override afterwards, so the fixture's tests share no files. The last test uses no
// fixture, because it works on the process-wide EMShell() state: it sets the flags by hand, calls
// Close() and puts a default state back.
class DesktopSettings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ZPath::SetDataDirOverride(m_folder.c_str())); }
    void TearDown() override { ZPath::SetDataDirOverride(nullptr); }
    // The -1 stands until RunCommand stores a status, so a run that stores none cannot pass for
    // exit code 0.
    static int Shell(const std::string& command, std::string* out = nullptr) {
        int code = -1;
        std::string text = ztest::RunCommand(command, "", &code);
        if (out != nullptr) *out = text;
        return code;
    }
    std::string Path(void (*path)(ZString&)) {
        ZString out;
        path(out);
        return out.CStr();
    }
    ztest::TempFolder m_temp{"ostrel-settings"};
    // Must stay below m_temp: members are initialised in the order they are declared, and this one
    // reads m_temp's path.
    std::string m_folder = m_temp.Path();
};

TEST_F(DesktopSettings, CloseToTrayOnlyForANonZeroNumber) {
    std::string path = Path(EMDesktopSettingsPath);
    EXPECT_EQ(path, m_folder + "/Brenlow/Ostrel/desktop.json");
    EXPECT_FALSE(EMReadCloseToTray()); // no file
    // Only a JSON number other than 0 turns the setting on, so 2.5 and -1 count, while true and
    // "1" do not. A missing key, broken JSON and an empty file all read as off.
    const std::pair<const char*, bool> cases[] = {
        {R"({"CloseToTray":1})", true},
        {R"({"CloseToTray":2.5})", true},
        {R"({"CloseToTray":-1})", true},
        {R"({"CloseToTray":0})", false},
        {R"({"CloseToTray":true})", false},
        {R"({"CloseToTray":"1"})", false},
        {R"({"Other":1})", false},
        {"not json", false},
        {"", false},
    };
    // std::ofstream does not create missing folders, so a successful write comes first and leaves
    // the folder in place for the raw contents below.
    ASSERT_TRUE(EMWriteCloseToTray(false));
    for (const auto& c : cases) {
        // Opening truncates the file, so each case replaces the one before. The unnamed stream
        // closes at the end of the statement, which gets the text to disk before the read.
        std::ofstream(path) << c.first;
        EXPECT_EQ(EMReadCloseToTray(), c.second) << c.first;
    }
    // A key the setting does not own has to survive a write, so the writer must merge into the
    // existing object instead of replacing the file.
    std::ofstream(path) << R"({"Keep":"yes"})";
    ASSERT_TRUE(EMWriteCloseToTray(true));
    EXPECT_TRUE(EMReadCloseToTray());
    std::string text;
    ASSERT_TRUE(ztest::ReadFile(path, &text));
    EXPECT_NE(text.find(R"("Keep":"yes")"), std::string::npos) << text;
    ASSERT_TRUE(EMWriteCloseToTray(false));
    EXPECT_FALSE(EMReadCloseToTray());
}

TEST_F(DesktopSettings, AutostartEntryWrittenValidAndRemoved) {
    std::string path = Path(EMAutostartPath);
    EXPECT_EQ(path, m_folder + "/autostart/ostrel.desktop");
    EXPECT_FALSE(EMReadAutostart());
    // Blanks, double quotes, dollar and percent signs are all special in the Exec line of a
    // desktop entry, so this path exercises the writer's escaping.
    ASSERT_TRUE(EMWriteAutostart(true, "/opt/My \"Mail\" $HOME 100%/ostrel"));
    EXPECT_TRUE(EMReadAutostart());
    std::string out;
    EXPECT_EQ(Shell("desktop-file-validate '" + path + "' 2>&1", &out), 0) << out;
    ASSERT_TRUE(EMWriteAutostart(false, nullptr));
    EXPECT_FALSE(ztest::FileExists(path));
    EXPECT_FALSE(EMReadAutostart());
    EXPECT_TRUE(EMWriteAutostart(false, nullptr)); // already off
    EXPECT_FALSE(EMWriteAutostart(true, ""));
    EXPECT_FALSE(EMReadAutostart());
}

TEST_F(DesktopSettings, HostKeepsTheFlagAndItsFile) {
    EMDesktopHost host;
    host.SetCloseToTray(true);
    EXPECT_TRUE(host.GetCloseToTray());
    EXPECT_TRUE(EMReadCloseToTray());
    host.SetCloseToTray(false);
    EXPECT_FALSE(host.GetCloseToTray());
    EXPECT_FALSE(EMReadCloseToTray());
    host.SetAutoStart(true);
    EXPECT_TRUE(host.GetAutoStart());
    host.SetAutoStart(false);
    EXPECT_FALSE(host.GetAutoStart());
}

TEST(EMDesktopHostClose, WithoutATrayCloseQuits) {
    EMDesktopHost host;
    struct Case {
        bool closeToTray, trayAdded;
    };
    // No window can be hidden here, so every case ends the program.
    for (Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        // Reset for each case, or the true left by the previous one would satisfy the check even
        // if Close() did nothing.
        EMShell().quit = false;
        EMShell().closeToTray = c.closeToTray;
        EMShell().trayAdded = c.trayAdded;
        host.Close();
        EXPECT_TRUE(EMShell().quit) << c.closeToTray << c.trayAdded;
    }
    EMShell() = EMShellState();
    EXPECT_FALSE(host.HasNativeChrome());
    EXPECT_EQ(host.GetMainWindow(), nullptr);
}

} // namespace
