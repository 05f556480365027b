// Detaching a view while other threads deliver through its tokens (run
// under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ZWebTestView.h"

namespace {

// Races reply delivery and event sending against the thread that owns the view. The first test
// detaches the view while four jobs resolve its tokens, then joins them before destroying it. The
// second drains the script queue while four threads are still filling it.
TEST(ZWebReplyThreads, DetachDuringDelivery) {
    for (int round = 0; round < 20; ++round) {
        ZRecordingWebBackend* backend = new ZRecordingWebBackend();
        ZWebView* view = ZWebView::CreateWithBackend(backend);
        constexpr int kTokens = 64;
        std::vector<ZWebReply> tokens(kTokens);
        for (int i = 0; i < kTokens; ++i)
            tokens[i].Create(view, i);
        std::atomic<bool> go{false};
        std::vector<std::thread> jobs;
        for (int t = 0; t < 4; ++t) {
            jobs.emplace_back([&, t] {
                // The jobs wait here so that delivery begins close to the detach below and not
                // while threads are still being created.
                while (!go.load()) {
                }
                // Steps of four give each job its own tokens: job 1 takes 1, 5, 9 and so on, so no
                // token is shared between jobs.
                for (int i = t; i < kTokens; i += 4) {
                    tokens[i].Resolve("{\"n\":1}");
                    tokens[i].Release();
                }
            });
        }
        go.store(true);
        ZWebReply::DetachReplies(view);
        view->DetachBackend();
        for (std::thread& j : jobs)
            j.join();
        ZWebView::Destroy(view);
    }
    // Each token was released once, delivered or not, so none may remain after 20 rounds.
    EXPECT_EQ(ZWebReply::LiveCount(), 0);
}

TEST(ZWebReplyThreads, ManyThreadsQueueScripts) {
    ztest::RecordingView page;
    std::vector<std::thread> jobs;
    for (int t = 0; t < 4; ++t) {
        jobs.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                page.view->EmitEvent("tick", "{}");
        });
    }
    int ran = 0;
    // Four threads send 500 events each, 2000 in all. The added 1 makes ran grow even when nothing
    // was posted, so a lost event ends in a failed count and not an endless loop.
    while (page.backend->ScriptCount() < 2000 && ran < 100000)
        ran += page.backend->RunPosted() + 1;
    for (std::thread& j : jobs)
        j.join();
    page.backend->RunPosted();
    EXPECT_EQ(page.backend->ScriptCount(), 2000);
}

} // namespace
