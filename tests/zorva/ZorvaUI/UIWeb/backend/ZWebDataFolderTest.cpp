// The web data folder's name.
#include <gtest/gtest.h>

#include "ZWebDataFolder.h"

namespace {

// "My App.v2.exe" loses ".exe", then the space and the inner dot, giving MyAppv2; "++.bin" keeps
// no character, so it ends like a null path, without the underscore.
TEST(ZWebDataFolder, NameFromTheExecutable) {
    struct Case {
        const char* exe;
        const char* want;
    } cases[] = {
        {"/usr/bin/ostrel", "/d/ZorvaWebView_ostrel"},
        {"/opt/My App.v2.exe", "/d/ZorvaWebView_MyAppv2"},
        {"/opt/.hidden", "/d/ZorvaWebView_hidden"},
        {"/opt/++.bin", "/d/ZorvaWebView"},
        {nullptr, "/d/ZorvaWebView"},
    };
    for (const Case& c : cases) {
        ZString out;
        ZWebDataFolderName(out, "/d/", c.exe);
        EXPECT_STREQ(out.CStr(), c.want) << (c.exe ? c.exe : "null");
    }
    std::string longName = "/x/" + std::string(300, 'a') + ".bin";
    ZString out;
    ZWebDataFolderName(out, "/d/", longName.c_str());
    // The 300 letters are cut to 120; with the 16 characters of the prefix that makes 136.
    EXPECT_EQ(out.Length(), int32_t(std::string("/d/ZorvaWebView_").size() + 120));
}

} // namespace
