// Redirect targets, the upgrade to https and the preload list.
#include <gtest/gtest.h>

#include "ZHttpRedirect.h"

namespace {

// Checks the pure string rules behind redirects: resolving a Location against its base, rewriting
// http to https, and looking a host up in the preload list. An empty string means that there is no
// usable target.
TEST(ZHttpRedirectRules, ResolveUpgradePreload) {
    struct {
        const char* base;
        const char* location;
        const char* expected;
    } cases[] = {{"http://a/b/c?x", "../d#f", "http://a/d"},
                 {"https://a/b", "//c.example", "https://c.example/"},
                 {"http://a/b", "HTTPS://B/x", "https://B/x"},
                 {"http://a/b", "ftp://c/", ""},
                 {"http://a/b", "mailto:x@y", ""},
                 {"http://a/b", "?q", "http://a/b?q"},
                 {"http://a/b", "http://:80/", ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(ZHttpResolveRedirect(c.base, c.location).CStr(), c.expected) << c.location;
    // Port 80 is dropped so that the result uses the https default; another port, such as 8080, is
    // kept.
    EXPECT_STREQ(ZHttpUpgradeToHttps("HTTP://github.com:80/x?y").CStr(), "https://github.com/x?y");
    EXPECT_STREQ(ZHttpUpgradeToHttps("http://github.com:8080/").CStr(), "https://github.com:8080/");
    EXPECT_STREQ(ZHttpUpgradeToHttps(nullptr).CStr(), "");
    EXPECT_EQ(ZHstsPreloadCount(), 112);
    EXPECT_TRUE(ZHstsPreloadMatch("API.GitHub.com"));
    EXPECT_TRUE(ZHstsPreloadMatch("github.io"));
    EXPECT_FALSE(ZHstsPreloadMatch("user.github.io")); // exact-only entry
    // A subdomain matches only at a dot, so a name that merely ends in the same letters does not.
    EXPECT_FALSE(ZHstsPreloadMatch("notgithub.com"));
    EXPECT_FALSE(ZHstsPreloadMatch(".github.com"));
}

} // namespace
