// Opening the settings of one of the maker's folders installs the reporter
// for that folder: the base layer reaches it through its hooks.
#include "RZCrash.h"
#include "RZCrashState.h"
#include "ZPath.h"
#include "ZSelfTestWorkspace.h"
#include "ZSettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(RZCrashFromSettings, MakerFolderInstallsOnce) {
    ASSERT_FALSE(RZCrash::IsInstalled());
    char dir[] = "/tmp/rzcrash-settings-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    ZPath::SetDataDirOverride(dir);
    std::string maker = std::string(dir) + "/BrenlowMail/ostrel_settings.json";
    std::string other = std::string(dir) + "/Elsewhere/ostrel_settings.json";

    ZSetSelfTestWorkspace("/tmp/selftest-ws");
    ZSettingsFile s;
    s.SetPath(ZString::FromCString(maker.c_str()));
    EXPECT_FALSE(RZCrash::IsInstalled()) << "a running self-test keeps the reporter off";
    ZSetSelfTestWorkspace(nullptr);
    s.SetPath(ZString::FromCString(other.c_str()));
    EXPECT_FALSE(RZCrash::IsInstalled());
    s.SetPath(ZString::FromCString(maker.c_str()));
    ASSERT_TRUE(RZCrash::IsInstalled());
    EXPECT_STREQ(gRZCrash.appName, "BrenlowMail");
    EXPECT_EQ(std::string(dir) + "/BrenlowMail/crash_latest.log", gRZCrash.latestPath);

    // Installed once: a later maker folder changes nothing.
    std::string second = std::string(dir) + "/RZOther/ostrel_settings.json";
    s.SetPath(ZString::FromCString(second.c_str()));
    EXPECT_STREQ(gRZCrash.appName, "BrenlowMail");
    ZPath::SetDataDirOverride(nullptr);
    std::filesystem::remove_all(dir);
}
