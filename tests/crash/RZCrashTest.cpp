/*
 * Checks how the reporter stores the application name and subfolder it is installed with, and that
 * the self-test workspace can be set, read and cleared. The installed state is shared by the whole
 * process and nothing here undoes it, so the check that nothing is installed must come before the
 * first install. Later installs replace the stored name and folder, which lets one process run the
 * whole table.
 */
#include "RZCrash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RZCrash, InstallRecordsArguments) {
    EXPECT_FALSE(RZCrash::IsInstalled());
    struct Case {
        const char *app, *sub;
        std::string name, folder;
    } cases[] = {
        {"Ostrel", "Ostrel", "Ostrel", "Ostrel"},
        {nullptr, nullptr, "BrenlowApp", ""},
        {"", "", "BrenlowApp", ""},
        {"x", "data/sub", "x", "data/sub"},
        // 63 bytes at most, never half a character: 21 three-byte chars fit.
        {"\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae"
         "\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6"
         "\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae\xe4\xbb\xb6\xe9\x82\xae"
         "\xe4\xbb\xb6\xe9\x82\xae",
         nullptr, "", ""},
    };
    for (Case& c : cases) {
        RZCrash::Install(c.app, c.sub);
        EXPECT_TRUE(RZCrash::IsInstalled());
        ZString name = RZCrash::AppName();
        // An empty expected name marks the long case: its 23 three-byte characters make 69 bytes,
        // of which the first 63 must remain.
        std::string expect = c.name.empty() ? std::string(c.app, 63) : c.name;
        EXPECT_EQ(expect, name.CStr());
        EXPECT_EQ(c.folder, RZCrash::SubFolder().CStr());
    }
    // A cut inside a character drops the whole character.
    std::string split = std::string(62, 'a') + "\xe9\x82\xae";
    // 62 letters and a three-byte character make 65 bytes; the limit of 63 falls after that
    // character's first byte, so only the letters stay.
    RZCrash::Install(split.c_str(), nullptr);
    EXPECT_EQ(std::string(62, 'a'), RZCrash::AppName().CStr());
    std::string longAscii(100, 'a');
    RZCrash::Install(longAscii.c_str(), nullptr);
    EXPECT_EQ(longAscii.substr(0, 63), RZCrash::AppName().CStr());
}

TEST(RZCrash, SelfTestWorkspace) {
    ZString out = ZString::FromCString("stale");
    ZGetSelfTestWorkspace(out);
    EXPECT_EQ(0, out.Length());
    ZSetSelfTestWorkspace("/tmp/selftest-1");
    ZGetSelfTestWorkspace(out);
    EXPECT_STREQ("/tmp/selftest-1", out.CStr());
    ZSetSelfTestWorkspace(nullptr);
    ZGetSelfTestWorkspace(out);
    EXPECT_EQ(0, out.Length());
}

} // namespace
