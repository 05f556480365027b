// The main loop's glue on a recording engine: the page URL, the one
// navigation, fitting the view, and the screenshot's end setting the quit
// flag.
#include <gtest/gtest.h>

#include <string>

#include "ZRecordingWebBackend.h"
#include "ZWebShellWin.h"
#include "ZWebView.h"

namespace {

// Calls the shell's loop functions directly, on a view whose backend records navigations. The
// first test turns paths into file URLs: backslashes become slashes, a drive letter gets a slash
// in front, and spaces, #, ?, % and non-ASCII bytes are percent-encoded. The navigation tests pass
// one ZWebShellNavState through several calls, since that state decides whether a call navigates
// or does nothing. The last test follows a quit flag from the start of a screenshot to its end.
TEST(ZWebShellWin, FileUrls) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/App Dir/web/index.html", "file:///opt/App%20Dir/web/index.html"},
        {"C:\\App Dir\\web\\index.html", "file:///C:/App%20Dir/web/index.html"},
        {"/srv/邮件/web/index.html", "file:///srv/%E9%82%AE%E4%BB%B6/web/index.html"},
        {"/a-b_c.d~e/x#y?z%", "file:///a-b_c.d~e/x%23y%3Fz%25"},
        {"", "file:///"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ZWebShellFileUrl(c.first).CStr(), c.second) << c.first;
}

// Destroying the view also closes the backend, so the backend is not deleted here. The backend is
// declared first because the view is created from it.
struct Recorded {
    ZRecordingWebBackend* backend = new ZRecordingWebBackend();
    ZWebView* view = ZWebView::CreateWithBackend(backend);
    ~Recorded() { ZWebView::Destroy(view); }
};

TEST(ZWebShellWin, NavigatesOnceWhenReady) {
    Recorded r;
    ZWebShellNavState state;
    // A page that is not ready or a missing view must leave the state unused, or the third call
    // could not navigate.
    EXPECT_FALSE(ZWebShellNavigateOnce(r.view, false, &state, "/opt/o/web/index.html", nullptr));
    EXPECT_FALSE(ZWebShellNavigateOnce(nullptr, true, &state, "/opt/o/web/index.html", nullptr));
    EXPECT_TRUE(ZWebShellNavigateOnce(r.view, true, &state, "/opt/o/web/index.html", nullptr));
    std::string url = r.backend->LastNavigation().CStr();
    EXPECT_EQ(url.rfind("file:///opt/o/web/index.html?v=", 0), 0u) << url;
    // The value after v= is not fixed, so the test asks just that there is one.
    EXPECT_GT(url.size(), std::string("file:///opt/o/web/index.html?v=").size());
    // Once navigated, even a different path is ignored; the URL recorded before has to stay.
    EXPECT_FALSE(ZWebShellNavigateOnce(r.view, true, &state, "/other/index.html", nullptr));
    EXPECT_EQ(std::string(r.backend->LastNavigation().CStr()), url);
}

TEST(ZWebShellWin, APageRestartedNavigatesAgainAndSaysSo) {
    Recorded r;
    ZWebShellNavState state;
    EXPECT_TRUE(ZWebShellNavigateOnce(r.view, true, &state, "/opt/o/web/index.html", nullptr));
    std::string first = r.backend->LastNavigation().CStr();
    EXPECT_EQ(first.find("restarted"), std::string::npos) << first;
    // Reopens the state for one more navigation, which is marked so that the page can tell it from
    // a first start.
    ZWebShellRestartPage(&state);
    EXPECT_TRUE(ZWebShellNavigateOnce(r.view, true, &state, "/opt/o/web/index.html", nullptr));
    std::string again = r.backend->LastNavigation().CStr();
    EXPECT_EQ(again.rfind("file:///opt/o/web/index.html?v=", 0), 0u) << again;
    // The marker "&restarted=1" is 12 characters long and has to come last, after the v value.
    EXPECT_EQ(again.substr(again.size() - 12), "&restarted=1") << again;
    EXPECT_FALSE(ZWebShellNavigateOnce(r.view, true, &state, "/opt/o/web/index.html", nullptr));
}

TEST(ZWebShellWin, ShotEndsTheLoopEitherWay) {
    Recorded r;
    bool quit = false;
    // With no view the capture cannot begin, so the flag has to be set at once or the loop would
    // wait for an end that does not come.
    ZWebShellCaptureShot(nullptr, "x.png", &quit);
    EXPECT_TRUE(quit); // cannot start
    quit = false;
    // This call carries no pointer to the flag; it sets the one handed to ZWebShellCaptureShot
    // above, which therefore has to outlive the capture.
    ZWebShellShotDone(false, nullptr);
    EXPECT_TRUE(quit);
}

} // namespace
