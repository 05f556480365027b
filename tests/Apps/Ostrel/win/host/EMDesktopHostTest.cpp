// The host's checks: which URLs open, which paths may be revealed, and
// the cut of notification texts.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "EMDesktopHost.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"

namespace {

// Tests three static checks of EMDesktopHost, so no host object is needed. The URL filter and the
// text cut depend only on their arguments and run from plain tables. ResolveInsideRoot depends on
// the file system, so its fixture builds a real tree of folders, files and links for each test.
TEST(EMDesktopHost, OpenableUrls) {
    const std::pair<std::string, bool> cases[] = {
        {"https://example.org/a?b", true},
        {"http://example.org", true},
        {"mailto:a@b.cn", true},
        {"HTTPS://example.org", false},
        {"Mailto:a@b", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {" https://example.org", false},
        {"", false},
        {"https://" + std::string(4095 - 8, 'a'), true},
        {"https://" + std::string(4096 - 8, 'a'), false},
        {"https://" + std::string(4094 - 8, 'a') + "😀", false}, // two units past the limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(EMDesktopHost::IsOpenableUrl(c.first.c_str()), c.second) << c.first.substr(0, 40);
    // Checked apart from the table because a std::string cannot hold a null pointer.
    EXPECT_FALSE(EMDesktopHost::IsOpenableUrl(nullptr));
}

TEST(EMDesktopHost, CutsToUtf16UnitsOnCharacterBoundaries) {
    struct Case {
        std::string text;
        int32_t units;
        std::string expected;
    };
    // A character that does not fit whole ends the text. In "a😀b" cut to 2, the letter uses one
    // unit and the pair would bring the total to 3, so only "a" stays; with 3 it fits exactly. The
    // broken bytes add two units to "ab", making 4, and come through unchanged.
    const Case cases[] = {
        {"abc", 2, "ab"},
        {"霁屿邮件", 3, "霁屿邮"},
        {"a😀b", 2, "a"}, // the pair needs two units
        {"a😀b", 3, "a😀"},
        {"ab\xE9\x9C", 4, "ab\xE9\x9C"}, // broken bytes count one each
        {std::string(300, 'x'), 255, std::string(255, 'x')},
        {"", 63, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(EMDesktopHost::CutToUtf16Units(c.text.c_str(), c.units).CStr()),
                  c.expected);
}

class RevealRoot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        // Parents come before children, since mkdir creates one level at a time.
        for (const char* dir : {"/Data", "/Data/root", "/Data/root/sub", "/Data/rootx", "/outside"})
            ASSERT_EQ(mkdir((m_base + dir).c_str(), 0700), 0);
        for (const char* file : {"/Data/root/a.txt", "/Data/rootx/f.txt", "/outside/secret"})
            ASSERT_EQ(Run("touch '" + m_base + file + "'"), 0);
        // One link sits inside the root and leads out, the other sits outside and leads in.
        // Comparing path text would get both wrong; only the resolved target gives the right
        // answer.
        ASSERT_EQ(symlink((m_base + "/outside").c_str(), (m_base + "/Data/root/out").c_str()), 0);
        ASSERT_EQ(symlink((m_base + "/Data/root").c_str(), (m_base + "/rootlink").c_str()), 0);
    }
    static int Run(const std::string& command) {
        int code = -1;
        ztest::RunCommand(command, "", &code);
        return code;
    }
    ztest::TempFolder m_folder{"ostrel-reveal"};
    std::string m_base = m_folder.Path();
};

TEST_F(RevealRoot, OnlyInsideTheRoot) {
    const std::string root = m_base + "/Data/root";
    // The root itself counts as inside, with or without a final slash. A path that does not exist
    // is refused even when its text lies under the root.
    const std::pair<std::string, bool> cases[] = {
        {root, true},
        {root + "/", true},
        {root + "/a.txt", true},
        {root + "/sub", true},
        {root + "/sub/../a.txt", true},
        {m_base + "/rootlink/a.txt", true},    // a link into the root resolves inside
        {root + "/out/secret", false},         // a link out of the root
        {m_base + "/Data/rootx/f.txt", false}, // sibling sharing the root's prefix
        {root + "/../rootx/f.txt", false},     // ".." leaves the root
        {m_base + "/Data/ROOT/a.txt", false},  // names compare exactly
        {root + "/missing.txt", false},
        {"", false},
    };
    for (const auto& c : cases) {
        ZString real;
        EXPECT_EQ(EMDesktopHost::ResolveInsideRoot(c.first.c_str(), root.c_str(), real), c.second)
            << c.first;
    }
    ZString real;
    // A final slash on the root must not change the result, whereas an empty root contains
    // nothing.
    EXPECT_TRUE(
        EMDesktopHost::ResolveInsideRoot((root + "/a.txt").c_str(), (root + "/").c_str(), real));
    EXPECT_FALSE(EMDesktopHost::ResolveInsideRoot((root + "/a.txt").c_str(), "", real));
}

} // namespace
