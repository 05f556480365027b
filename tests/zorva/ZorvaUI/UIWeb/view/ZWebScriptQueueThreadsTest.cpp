// Scripts from other threads: queued, one wake-up in flight, drained in
// order on the UI thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ZWebTestView.h"

namespace {

// Uses a backend that holds posted wake-ups until RunPosted is called, so each test decides when
// the UI thread gets its turn. Helper threads are joined before anything is checked, which fixes
// the order of the queue. The first test sends one script more than the queue takes and expects
// the first ones to stay and the last to be dropped. Later tests mix in direct calls, refused
// wake-ups, reply tokens and a view that is detached or destroyed.
TEST(ZWebScriptQueueThreads, OtherThreadsQueueUpToTheLimit) {
    ztest::RecordingView page;
    std::thread job([&] {
        for (int i = 0; i < ZWebView::kMaxQueuedScripts + 1; ++i) {
            page.view->RunScript(("s" + std::to_string(i)).c_str());
        }
    });
    job.join();
    EXPECT_EQ(page.backend->ScriptCount(), 0);
    EXPECT_EQ(page.backend->RunPosted(), 1); // a single wake-up
    ASSERT_EQ(page.backend->ScriptCount(), ZWebView::kMaxQueuedScripts);
    EXPECT_STREQ(page.backend->Script(0).CStr(), "s0");
    EXPECT_STREQ(page.backend->Script(4095).CStr(), "s4095");
}

TEST(ZWebScriptQueueThreads, UiThreadScriptsRunAfterQueuedOnes) {
    ztest::RecordingView page;
    std::thread([&] { page.view->RunScript("first"); }).join();
    page.view->RunScript("second");
    // Both have run without RunPosted: a script from the UI thread first empties the queue, or
    // "second" would overtake "first".
    ASSERT_EQ(page.backend->ScriptCount(), 2);
    EXPECT_STREQ(page.backend->Script(0).CStr(), "first");
    EXPECT_EQ(page.backend->RunPosted(), 1); // the wake-up finds nothing left
    EXPECT_EQ(page.backend->ScriptCount(), 2);
}

TEST(ZWebScriptQueueThreads, ScriptsAndEnvelopesKeepTheirOrder) {
    ztest::RecordingView page;
    std::thread([&] {
        page.view->RunScript("first");
        page.view->EmitEvent("queued", "1");
        page.view->RunScript("third");
    }).join();
    // Events share the queue with plain scripts, so this direct one has to come fourth, after the
    // three still waiting.
    page.view->EmitEvent("now", "2");
    ASSERT_EQ(page.backend->ScriptCount(), 4);
    EXPECT_STREQ(page.backend->Script(0).CStr(), "first");
    EXPECT_EQ(page.Envelope(1)["n"], "queued");
    EXPECT_STREQ(page.backend->Script(2).CStr(), "third");
    EXPECT_EQ(page.Envelope(3)["d"], 2);
}

TEST(ZWebScriptQueueThreads, RefusedWakeUpKeepsTheScript) {
    ztest::RecordingView page;
    page.backend->RefusePosts(true);
    std::thread([&] { page.view->RunScript("kept"); }).join();
    page.backend->RefusePosts(false);
    // The refused wake-up was not stored, so there is nothing to run although the script is still
    // queued.
    EXPECT_EQ(page.backend->RunPosted(), 0);
    // A refused post must not count as a wake-up in flight. Otherwise this call would post none
    // either, and both scripts would be stuck.
    std::thread([&] { page.view->RunScript("next"); }).join();
    EXPECT_EQ(page.backend->RunPosted(), 1);
    ASSERT_EQ(page.backend->ScriptCount(), 2);
    EXPECT_STREQ(page.backend->Script(0).CStr(), "kept");
}

TEST(ZWebScriptQueueThreads, WakeUpAfterTheViewIsGoneDoesNothing) {
    ZRecordingWebBackend* backend = new ZRecordingWebBackend();
    ZWebView* view = ZWebView::CreateWithBackend(backend);
    std::thread([&] { view->RunScript("late"); }).join();
    // Destroy closes the backend, which runs the posted wake-up first; the
    // view has already let go of its queue, so nothing runs.
    ZWebView::Destroy(view);
}

// Keeps a second token for the request in user and releases the one it was given, so the request
// stays open after the handler returns.
void QueueKeep(const char* args, ZWebReply* reply, void* user) {
    static_cast<ZWebReply*>(user)->Assign(*reply);
    reply->Release();
}

TEST(ZWebScriptQueueThreads, AnswersFromAJobThreadArriveThroughTheQueue) {
    ztest::RecordingView page;
    ZWebReply kept;
    page.view->Bind("job", QueueKeep, &kept);
    // The request has no "a" member; the handler is called all the same.
    page.backend->Post(R"({"t":"req","id":5,"m":"job"})");
    std::thread([&] {
        kept.Resolve("\"done\"");
        kept.Release();
    }).join();
    // The answer came from another thread, so it waits in the queue until the posted wake-up runs.
    EXPECT_EQ(page.backend->ScriptCount(), 0);
    page.backend->RunPosted();
    ASSERT_EQ(page.backend->ScriptCount(), 1);
    EXPECT_EQ(page.Envelope(0)["r"], "done");
}

TEST(ZWebScriptQueueThreads, AnswersAfterDetachGoNowhere) {
    ztest::RecordingView page;
    ZWebReply kept;
    page.view->Bind("job", QueueKeep, &kept);
    page.backend->Post(R"({"t":"req","id":6,"m":"job"})");
    page.view->DetachBackend();
    // The token outlives the connection to the engine. Answering it has to be harmless, and it
    // still needs its release.
    kept.Resolve("1");
    kept.Release();
    EXPECT_EQ(page.backend->ScriptCount(), 0);
}

} // namespace
