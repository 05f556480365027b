// Desktop entries: the Exec quoting against the Desktop Entry rules (each
// built entry must pass desktop-file-validate), and the reader of
// autostart entries.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "EMDesktopEntry.h"
#include "ZTestSupport.h"

namespace {

// Checks the entry text in both directions: a path quoted as an Exec argument, whole entries built
// from paths and texts, and entries read to tell whether they would start a program. Built entries
// go to the external validator and then to the reader, so builder and reader must agree on the
// escaping.
TEST(EMDesktopEntry, ExecArgumentEscapes) {
    // Two layers of escaping add up: quoting puts a backslash before a quote, dollar, backtick or
    // backslash, and the entry's string rules double each backslash. So $HOME gets two backslashes
    // in front, and a single backslash becomes four. A percent sign is doubled because alone it
    // would start a field code.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/ostrel/ostrel", R"("/opt/ostrel/ostrel")"},
        {"/opt/App Dir/ostrel", R"("/opt/App Dir/ostrel")"},
        {"/opt/a\"b/ostrel", R"("/opt/a\\"b/ostrel")"},
        {"/opt/$HOME/ostrel", R"("/opt/\\$HOME/ostrel")"},
        {"/opt/a`b/ostrel", R"("/opt/a\\`b/ostrel")"},
        {"/opt/100%/ostrel", R"("/opt/100%%/ostrel")"},
        {"/opt/a\\b/ostrel", R"("/opt/a\\\\b/ostrel")"},
        {"/opt/邮件/ostrel", R"("/opt/邮件/ostrel")"},
    };
    for (const auto& c : cases) {
        ZString out;
        ASSERT_TRUE(EMDesktopExecArgument(out, c.first)) << c.first;
        EXPECT_STREQ(out.CStr(), c.second) << c.first;
    }
    ZString out;
    EXPECT_FALSE(EMDesktopExecArgument(out, ""));
    EXPECT_FALSE(EMDesktopExecArgument(out, "/opt/a\nb"));
    EXPECT_FALSE(EMDesktopExecArgument(out, "/opt/a\tb"));
}

TEST(EMDesktopEntry, BuiltEntriesPassTheValidator) {
    const char* paths[] = {"/opt/App Dir/ostrel", "/opt/a\"b $c %d/ostrel", "/opt/x\\y`z/ostrel"};
    const EMDesktopEntryText texts[] = {
        {"Ostrel", "霁屿邮件", nullptr, nullptr, true},
        {"Ostrel", nullptr, " %u", "x-scheme-handler/mailto;message/rfc822;", false},
    };
    std::string file = ::testing::TempDir() + "/ostrel-validate.desktop";
    for (const char* path : paths) {
        for (const EMDesktopEntryText& text : texts) {
            ZString entry;
            ASSERT_TRUE(EMDesktopEntryBuild(entry, path, text));
            // The stream closes within this statement, so the validator reads a complete file;
            // each round overwrites it.
            std::ofstream(file) << entry.CStr();
            int code = -1;
            std::string out =
                ztest::RunCommand("desktop-file-validate '" + file + "' 2>&1", "", &code);
            EXPECT_EQ(code, 0) << path << "\n" << out << entry.CStr();
            EXPECT_EQ(out.find("error"), std::string::npos) << out;
            EXPECT_TRUE(EMDesktopEntryStarts(entry.CStr(), entry.Length()));
        }
    }
}

TEST(EMDesktopEntry, ReaderCases) {
    // Exec counts only inside the [Desktop Entry] group, under exactly that key and with a value.
    // Comments, CRLF and blanks around "=" are accepted, while an unknown escape such as \q
    // rejects the entry.
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=\"/opt/o\"\n", true},
        {"# c\n\n[Desktop Entry]\r\nExec = /opt/o\r\n", true},
        {"[Desktop Entry]\nExec=\n", false},
        {"[Desktop Entry]\nExec=/opt/o\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/opt/o\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nName=o\n", false},
        {"Exec=/opt/o\n[Desktop Entry]\n", false},
        {"[Other]\nExec=/opt/o\n", false},
        {"[Desktop Entry]\nExec=/opt/\\q\n", false},
        {"[Desktop Entry\nExec=/opt/o\n", false},
        {"[Desktop Entry]\n[Desktop Action x]\nExec=/opt/o\n", false},
        {"[Desktop Entry]\nExecX=/opt/o\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EMDesktopEntryStarts(c.first, int32_t(std::strlen(c.first))), c.second)
            << c.first;
}

} // namespace
