// Opening the settings of one of the maker's folders installs the reporter
// for that folder: the base layer reaches it through its hooks.
#include "RZCrash.h"
#include "ZSettingsFile.h"

#include <gtest/gtest.h>

TEST(RZCrashFromSettings, MakerFolderInstallsOnce) {
    ASSERT_FALSE(RZCrash::IsInstalled());
    ZSetSelfTestWorkspace("/tmp/selftest-ws");
    ZSettingsFile s;
    s.SetPath(ZString::FromCString("/home/u/.local/share/BrenlowMail/ostrel_settings.json"));
    EXPECT_FALSE(RZCrash::IsInstalled()) << "a running self-test keeps the reporter off";
    ZSetSelfTestWorkspace(nullptr);
    s.SetPath(ZString::FromCString("/home/u/.local/share/Elsewhere/ostrel_settings.json"));
    EXPECT_FALSE(RZCrash::IsInstalled());
    s.SetPath(ZString::FromCString("/home/u/.local/share/BrenlowMail/ostrel_settings.json"));
    ASSERT_TRUE(RZCrash::IsInstalled());
    EXPECT_STREQ(RZCrash::AppName().CStr(), "BrenlowMail");
    EXPECT_STREQ(RZCrash::SubFolder().CStr(), "BrenlowMail");
}
