// Which URLs may talk to the native side and which the page may open.
#include <gtest/gtest.h>

#include "ZWebView.h"

namespace {

// The folder is a plain path with a real space, while the URLs spell it %20, so a match needs
// decoding first. The closing slash is what keeps the sibling folder webx from matching.
constexpr const char* kWeb = "/opt/my app/web/";

// The two answers differ only for about:blank and about:srcdoc, which may be opened but get no
// access to the native side. Schemes match in either case, and the about: names must match whole,
// so about:blankx fails. Dot segments are refused both plain and as %2e%2e.
TEST(ZWebTrust, OriginsAndNavigations) {
    struct Case {
        const char* url;
        bool trusted;
        bool navigable;
    } cases[] = {
        {"file:///opt/my%20app/web/index.html?v=12", true, true},
        {"file:///opt/my%20app/web/sub/page.html#top", true, true},
        {"FILE:///opt/my%20app/web/index.html", true, true},
        {"zorva:///", true, true},
        {"ZORVA:whatever", true, true},
        {"file:///opt/my%20app/web/", false, false}, // the folder itself
        {"file:///opt/my%20app/web/../secret.html", false, false},
        {"file:///opt/my%20app/web/%2e%2e/secret.html", false, false},
        {"file:///opt/my%20app/web/a%2fb.html", false, false}, // encoded "/"
        {"file:///opt/my%20app/web/a%5Cb.html", false, false}, // encoded "\"
        {"file:///opt/my%20app/web/a%00.html", false, false},
        {"file:///opt/my%20app/web/a%zz.html", false, false},
        {"file:///opt/my%20app/web/./index.html", false, false},
        {"file:///opt/my%20app/webx/index.html", false, false},
        {"file:///opt/my%20app/web", false, false},
        {"file://host/opt/my%20app/web/index.html", false, false},
        {"file:///tmp/index.html", false, false},
        {"about:blank", false, true},
        {"about:srcdoc", false, true},
        {"ABOUT:BLANK", false, true},
        {"about:blankx", false, false},
        {"http://localhost:8080/", false, false},
        {"https://[::1]/", false, false},
        {"http://127.0.0.1/", false, false},
        {"data:text/html,<b>x</b>", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZWebView::IsTrustedOrigin(c.url, kWeb), c.trusted) << c.url;
        EXPECT_EQ(ZWebView::IsAllowedNavigation(c.url, kWeb), c.navigable) << c.url;
    }
    // A missing URL, a missing folder and a folder that is not absolute must each give a plain
    // refusal, without a crash.
    EXPECT_FALSE(ZWebView::IsTrustedOrigin(nullptr, kWeb));
    EXPECT_FALSE(ZWebView::IsTrustedOrigin("file:///opt/my%20app/web/index.html", nullptr));
    EXPECT_FALSE(ZWebView::IsTrustedOrigin("file:///x/index.html", "relative/"));
}

} // namespace
