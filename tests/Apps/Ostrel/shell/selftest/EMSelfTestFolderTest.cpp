// The self-test workspace: a fresh private folder that becomes the data
// root and the process's self-test record, and a removal that never follows
// a link.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "EMSelfTestFolder.h"
#include "RZCrash.h"
#include "ZPath.h"
#include "ZSettingsFile.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"

namespace {

class TempRoot : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_root.empty()); }
    void Make(const std::string& relative) {
        ASSERT_EQ(mkdir((m_root + relative).c_str(), 0700), 0);
    }
    void Write(const std::string& relative) { std::ofstream(m_root + relative) << "keep"; }
    void Link(const std::string& target, const std::string& relative) {
        ASSERT_EQ(symlink(target.c_str(), (m_root + relative).c_str()), 0);
    }
    bool Exists(const std::string& relative) {
        struct stat info;
        return lstat((m_root + relative).c_str(), &info) == 0;
    }
    ztest::TempFolder m_folder{"ostrel-ws"};
    std::string m_root = m_folder.Path();
};

TEST_F(TempRoot, RemoveTreeLeavesLinkTargetsAlone) {
    Make("/outside");
    Write("/outside/precious");
    Make("/tree");
    Make("/tree/a");
    Make("/tree/a/b");
    Write("/tree/a/b/f");
    Write("/tree/.hidden");
    Link(m_root + "/outside", "/tree/dirlink");
    Link(m_root + "/outside/precious", "/tree/a/filelink");
    Link(m_root + "/nowhere", "/tree/dangling");
    EXPECT_TRUE(ZRemoveTree((m_root + "/tree").c_str()));
    EXPECT_FALSE(Exists("/tree"));
    EXPECT_TRUE(Exists("/outside/precious"));
    // A link given as the tree itself is removed, its target kept.
    Link(m_root + "/outside", "/top");
    EXPECT_TRUE(ZRemoveTree((m_root + "/top").c_str()));
    EXPECT_FALSE(Exists("/top"));
    EXPECT_TRUE(Exists("/outside/precious"));
}

TEST_F(TempRoot, WorkspaceIsFreshPrivateAndTheDataRoot) {
    ztest::ScopedEnv tmp("TMPDIR", m_root.c_str());
    // A planted link where a guessed name would be is never used.
    Make("/target");
    std::string guess = "/ostrel_selftest_" + std::to_string(getpid());
    Link(m_root + "/target", guess);
    Link(m_root + "/target", guess + "_00000000");
    ZString path = ZCreateSelfTestWorkspace("ostrel");
    ASSERT_GT(path.Length(), 0);
    std::string ws = path.CStr();
    EXPECT_EQ(ws.rfind(m_root + guess + "_", 0), 0u) << ws;
    struct stat info;
    ASSERT_EQ(lstat(path.CStr(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_STREQ(ZGetSelfTestWorkspace().CStr(), path.CStr());
    EXPECT_STREQ(ZCreateSelfTestWorkspace("other").CStr(), path.CStr()); // recorded one
    ZString data;
    ZPath::DataDir(data);
    EXPECT_EQ(std::string(data.CStr()).rfind(ws, 0), 0u) << data.CStr();
    Write(ws.substr(m_root.size()) + "/file");
    EXPECT_TRUE(ZRemoveSelfTestWorkspace());
    EXPECT_FALSE(Exists(ws.substr(m_root.size())));
    EXPECT_EQ(ZGetSelfTestWorkspace().Length(), 0);
    EXPECT_TRUE(Exists("/target"));
    EXPECT_TRUE(ZRemoveSelfTestWorkspace()); // none recorded
}

// What goes wrong when the store's settings are opened during a self-test
// in a process whose reporter is off, or null when nothing does.
const char* SelfTestSettingsFault(const std::string& root) {
    if (RZCrash::IsInstalled()) return "the reporter was on before";
    ztest::ScopedEnv tmp("TMPDIR", root.c_str());
    ZString path = ZCreateSelfTestWorkspace("ostrel");
    if (path.Length() == 0) return "no workspace";
    ZString record;
    ZGetSelfTestWorkspace(record);
    if (std::string(record.CStr()) != path.CStr()) return "the workspace is not the record";
    ZSettingsFile settings;
    settings.SetPath(ZString::FromCString(
        (std::string(path.CStr()) + "/BrenlowMail/ostrel_settings.json").c_str()));
    if (RZCrash::IsInstalled()) return "the settings turned the reporter on";
    if (!ZRemoveSelfTestWorkspace()) return "the workspace was not removed";
    ZGetSelfTestWorkspace(record);
    return record.Length() == 0 ? nullptr : "the record outlived the workspace";
}

// The workspace is the one record the settings file asks: the store's
// settings opened during a self-test leave the crash reporter off. In a
// process of its own, as other tests of this program turn the reporter on.
TEST_F(TempRoot, SettingsDuringASelfTestLeaveTheReporterOff) {
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const char* fault = SelfTestSettingsFault(m_root);
            if (fault) fprintf(stderr, "%s\n", fault);
            _exit(fault ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(TempRoot, TagIsCleanedAndCut) {
    ztest::ScopedEnv tmp("TMPDIR", m_root.c_str());
    ZString path = ZCreateSelfTestWorkspace("../a b/"
                                            "0123456789012345678901234567890123456789012345678");
    ASSERT_GT(path.Length(), 0);
    std::string name = std::string(path.CStr()).substr(m_root.size() + 1);
    EXPECT_EQ(name.rfind("___a_b_01234567890123456789012345678901234567890_selftest_", 0), 0u)
        << name;
    EXPECT_TRUE(ZRemoveSelfTestWorkspace());
}

} // namespace
