// The report writer outside a crash: file names, outputs per mode, the full
// buffer, and the folders Install chooses.
#include "CrashTestSupport.h"
#include "RZCrash.h"
#include "RZCrashInstall.h"
#include "RZCrashState.h"
#include "ZPath.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// 2027-03-03 09:05:07 local time (UTC 08:05:07, one hour east), pid 4242.
void FixedMoment(RZCrashMoment* out) {
    // This is 29107 seconds past a UTC midnight; with the offset of 3600 it is 32707, or 9 h 5 min
    // 7 s. The tests expect that local time in both the file name and the Timestamp line.
    out->unixSeconds = 1804061107;
    out->utcOffsetSeconds = 3600;
    out->pid = 4242;
    out->tid = 4243;
}

// Gives each test a fresh data folder and a fixed time and process id, so that file names and
// header lines can be compared as exact text.
class RZCrashReport : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before Install, which derives the report paths from the data folder.
        ZPath::SetDataDirOverride(m_dir.path.c_str());
        RZCrash::Install("Ostrel", "Ostrel");
        gRZCrash.momentSource = FixedMoment;
        folder = m_dir.path + "/Ostrel";
    }
    void TearDown() override {
        // The time source and the folder override are global, so both are put back for the tests
        // that follow.
        gRZCrash.momentSource = nullptr;
        ZPath::SetDataDirOverride(nullptr);
    }

    crashtest::TempDir m_dir;
    std::string folder;
};

TEST_F(RZCrashReport, CrashModeWritesTheLatestFileAndTheNamedCopy) {
    // The last argument false selects crash mode: the latest file and a copy under crashes, but no
    // diagnostic file.
    RZCrash::WriteReport(nullptr, "Fatal signal (SIGABRT)", false);
    std::vector<std::string> copies = crashtest::ListDir(folder + "/crashes");
    ASSERT_EQ(std::vector<std::string>{"crash-20270303-090507-4242.log"}, copies);
    std::string latest = crashtest::ReadText(folder + "/crash_latest.log");
    EXPECT_EQ(latest, crashtest::ReadText(folder + "/crashes/" + copies[0]));
    EXPECT_FALSE(ztest::FileExists(folder + "/diagnostic_latest.log"));
    std::vector<std::string> lines = crashtest::ReadLines(folder + "/crash_latest.log");
    // Guards the fixed indexes below; a shorter report stops the test instead of being read past
    // its end.
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ("Timestamp  : 2027-03-03 09:05:07", lines[4]);
    EXPECT_EQ("Process ID : 4242 (Thread ID: 4243)", lines[5]);
    EXPECT_EQ("Reason     : Fatal signal (SIGABRT)", lines[6]);
    // Reports hold breadcrumbs: only the owner may read them.
    struct stat st;
    ASSERT_EQ(0, stat((folder + "/crash_latest.log").c_str(), &st));
    // The mask keeps only the permission bits, dropping the file type that st_mode also carries.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ASSERT_EQ(0, stat((folder + "/crashes").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
}

TEST_F(RZCrashReport, DiagnosticModeWritesOnlyTheDiagnosticFile) {
    RZCrash::WriteReport(nullptr, nullptr, true);
    // ListDir is empty for a missing folder as well, so this holds whether or not the crashes
    // folder exists.
    EXPECT_TRUE(crashtest::ListDir(folder + "/crashes").empty());
    EXPECT_FALSE(ztest::FileExists(folder + "/crash_latest.log"));
    std::vector<std::string> lines = crashtest::ReadLines(folder + "/diagnostic_latest.log");
    ASSERT_GT(lines.size(), 8u);
    // With no reason, the blank line moves up to index 6, where the crash mode test finds the
    // Reason line, and the breadcrumb heading follows at 7.
    EXPECT_EQ("", lines[6]) << "no reason line without a reason";
    EXPECT_EQ("Breadcrumbs (recent actions before crash):", lines[7]);
    EXPECT_EQ(std::string(80, '='), lines.back());
}

TEST_F(RZCrashReport, ALinkInPlaceOfTheReportIsNotFollowed) {
    std::string target = folder + "/elsewhere.txt";
    // The link points to a file that doesn't exist. A writer that followed it would create that
    // file, so its absence afterwards shows that the link was refused or replaced.
    ASSERT_EQ(0, symlink(target.c_str(), (folder + "/diagnostic_latest.log").c_str()));
    RZCrash::WriteReport(nullptr, nullptr, true);
    EXPECT_FALSE(ztest::FileExists(target));
}

TEST_F(RZCrashReport, AFullBufferStillEndsWithTheClosingRule) {
    // A reason this long is meant to use up the buffer, so that the rest of the report has no room
    // left except for the closing rule.
    std::string reason(20000, 'r');
    RZCrash::WriteReport(nullptr, reason.c_str(), true);
    std::string text = crashtest::ReadText(folder + "/diagnostic_latest.log");
    // One byte of the buffer is not part of the text, so a full report is kRZCrashReportBytes - 1
    // long.
    EXPECT_EQ(size_t(kRZCrashReportBytes - 1), text.size());
    std::string rule = std::string(80, '=') + "\n";
    ASSERT_GT(text.size(), rule.size() + 1);
    EXPECT_EQ(rule, text.substr(text.size() - rule.size()));
    // The rule must start on a line of its own even when the text before it was cut in mid-line.
    EXPECT_EQ('\n', text[text.size() - rule.size() - 1]);
}

TEST(RZCrashInstall, FolderChoice) {
    // With a subfolder name the folder lies under the data folder. With a null or empty one the
    // program's folder is taken, even though a data folder is given, and "." stands in when that
    // is empty too.
    struct Case {
        const char* sub;
        const char *data, *exe;
        const char* folder;
    } cases[] = {
        {"Ostrel", "/home/u/.config/", "/opt/ostrel/", "/home/u/.config/Ostrel"},
        {nullptr, "/home/u/.config/", "/opt/ostrel/", "/opt/ostrel/"},
        {"", "/home/u/.config/", "", "."},
    };
    for (const Case& c : cases) {
        ZString out;
        RZCrashChooseFolder(out, c.sub, ZString::FromCString(c.data), ZString::FromCString(c.exe));
        EXPECT_STREQ(c.folder, out.CStr());
    }
}

TEST(RZCrashInstall, AppNameAndPaths) {
    crashtest::TempDir dir;
    ZPath::SetDataDirOverride(dir.path.c_str());
    const std::string split = std::string(62, 'a') + "\xe9\x82\xae";
    // The rows run in order against the same global state: the null and the empty name expect
    // "Ostrel" because the first row has set it.
    struct Case {
        const char *app, *sub;
        std::string name;
    } cases[] = {
        {"Ostrel", "Ostrel", "Ostrel"},
        // No name keeps the one in force.
        {nullptr, "Ostrel", "Ostrel"},
        {"", "Ostrel", "Ostrel"},
        {"line\nbreak", "Ostrel", "line break"},
        // 63 bytes at most, never half a character: 21 three-byte chars fit.
        {"\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae"
         "\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6"
         "\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae"
         "\xe4\xbb\xb6\xe9\x82\xae",
         "Ostrel", ""},
        {split.c_str(), "Ostrel", std::string(62, 'a')},
    };
    for (const Case& c : cases) {
        RZCrash::Install(c.app, c.sub);
        EXPECT_TRUE(RZCrash::IsInstalled());
        // An empty expected name means the first 63 bytes of the input, which saves repeating the
        // long literal.
        std::string expect = c.name.empty() ? std::string(c.app, 63) : c.name;
        EXPECT_EQ(expect, gRZCrash.appName);
    }
    std::string folder = dir.path + "/Ostrel";
    EXPECT_EQ(folder + "/crashes", gRZCrash.crashFolder);
    EXPECT_EQ(folder + "/crash_latest.log", gRZCrash.latestPath);
    EXPECT_EQ(folder + "/diagnostic_latest.log", gRZCrash.diagnosticPath);

    // A path that would not fit is left empty rather than cut.
    std::string deep = std::string(600, 'x');
    // Installing again must replace the paths of the earlier rows with empty ones, not leave the
    // old ones in force.
    RZCrash::Install("Ostrel", deep.c_str());
    EXPECT_STREQ("", gRZCrash.latestPath);
    EXPECT_STREQ("", gRZCrash.crashFolder);
    ZPath::SetDataDirOverride(nullptr);
}

} // namespace
