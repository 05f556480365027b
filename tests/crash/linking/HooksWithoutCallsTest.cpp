// This program links the crash reporter but calls none of its functions:
// its hooks must still be in place, so that opening the settings of one of
// the maker's folders installs it.
#include "ZCrashHooks.h"
#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZSettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(RZCrashLinking, SettingsInstallTheReporterOfAProgramThatNeverCallsIt) {
    ZCrashHooks hooks = ZGetCrashHooks();
    ASSERT_TRUE(hooks.isInstalled && hooks.install && hooks.selfTestWorkspace && hooks.threadStart);
    EXPECT_FALSE(hooks.isInstalled());

    char dir[] = "/tmp/rzcrash-link-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    ASSERT_TRUE(ZPath::SetDataDirOverride(dir));
    ZSettingsFile settings;
    std::string path = std::string(dir) + "/BrenlowMail/ostrel_settings.json";
    settings.SetPath(ZString::FromCString(path.c_str()));
    EXPECT_TRUE(hooks.isInstalled());
    EXPECT_TRUE(ZFileSystem::IsDir((std::string(dir) + "/BrenlowMail/crashes").c_str()));
    ZPath::SetDataDirOverride(nullptr);
    std::filesystem::remove_all(dir);
}
