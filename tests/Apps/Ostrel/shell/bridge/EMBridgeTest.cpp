// The bridge core on the recording web view: attach, launch actions, the
// pump's order of work and shut-down.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "EMBridge.h"
#include "EMBridgeCommands.h"
#include "EMBridgeFixture.h"
#include "EMJob.h"
#include "EMJobFixtures.h"
#include "EMPendingDialog.h"
#include "EMStore.h"
#include "ZI18n.h"
#include "ZRecordingWebBackend.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTestWebEnvelope.h"
#include "ZThread.h"
#include "ZWebView.h"
#include <nlohmann/json.hpp>

namespace {

// The Chinese source text is the dictionary key. Under English a key maps to its translation,
// while under Chinese the key itself comes back.
TEST_F(EMBridgeCore, AttachOpensTheStoreAndTheDictionary) {
    EXPECT_TRUE(EMStore::IsOpen());
    EXPECT_TRUE(ztest::FileExists(folder + "/BrenlowMail/ostrel_settings.json"));
    ZI18n::SetLang(ZI18n::kEnglish);
    EXPECT_STREQ(ZI18n::Translate("写邮件"), "Compose");
    EXPECT_STREQ(ZI18n::Translate("关闭"), "Close");
    ZI18n::SetLang(ZI18n::kChinese);
    EXPECT_STREQ(ZI18n::Translate("写邮件"), "写邮件");
}

TEST(EMBridgeCommandTable, FiftyEightNamesInOrder) {
    int32_t count = 0;
    const EMBridgeCommand* commands = EMBridgeCommands(&count);
    ASSERT_EQ(count, 58);
    EXPECT_STREQ(commands[0].name, "app.info");
    EXPECT_STREQ(commands[1].name, "app.checkUpdate");
    EXPECT_STREQ(commands[55].name, "em.popPendingLaunchAction");
    EXPECT_STREQ(commands[57].name, "em.runDiagnostics");
    // A set collapses duplicates, so reaching 58 again proves that no command name appears twice.
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        names.insert(commands[i].name);
    EXPECT_EQ(names.size(), 58u);
}

TEST_F(EMBridgeCore, LaunchQueueAndItsEvent) {
    // Null and empty texts are ignored and take no place in the queue.
    EMBridge::QueueLaunchAction(nullptr);
    EMBridge::QueueLaunchAction("");
    EXPECT_EQ(EMBridge::LaunchActionCount(), 0);
    // One text more than the queue holds: of 17 queued, 16 stay. The pop of "mailto:a0" below
    // shows that overflow does not push out the oldest.
    for (int i = 0; i < 17; ++i)
        EMBridge::QueueLaunchAction(("mailto:a" + std::to_string(i)).c_str());
    EXPECT_EQ(EMBridge::LaunchActionCount(), 16);

    EXPECT_FALSE(EMBridge::Pump(view, false)); // not before the page is ready
    EXPECT_EQ(backend->ScriptCount(), 0);
    // Sixteen waiting texts raise a single event with empty data. The texts themselves are fetched
    // by popping.
    EMBridge::Pump(view, true);
    ASSERT_EQ(backend->ScriptCount(), 1);
    EXPECT_EQ(EnvelopeOf(backend->Script(0)), R"({"t":"evt","n":"ostrel.launchPending","d":{}})");
    EMBridge::Pump(view, true);
    EXPECT_EQ(backend->ScriptCount(), 1); // once per queued text

    ZString text;
    ASSERT_TRUE(EMBridge::PopLaunchAction(text));
    EXPECT_STREQ(text.CStr(), "mailto:a0");
    // This raises the event flag again, and the pop on the next line clears it before any pump.
    // Fifteen texts still wait (16 - 1 + 1 - 1), yet the pump stays silent until another one is
    // queued.
    EMBridge::QueueLaunchAction("tray:compose");
    ASSERT_TRUE(EMBridge::PopLaunchAction(text)); // popping clears the flag
    EMBridge::Pump(view, true);
    EXPECT_EQ(backend->ScriptCount(), 1);
    EMBridge::QueueLaunchAction("tray:sync");
    EMBridge::Pump(view, true);
    EXPECT_EQ(backend->ScriptCount(), 2);
}

TEST_F(EMBridgeCore, PumpAnswersOneFinishedJobPerTurnInSlotOrder) {
    // The sync job is placed before the test job, yet id 20 is answered before id 21. The order
    // therefore comes from the slots, not from when the jobs were put there.
    PutJob(EMBridge::kSyncSlot, EMJob::kSync, 21, EMJob::kDone);
    PutJob(EMBridge::kTestSlot, EMJob::kTest, 20, EMJob::kDone);
    PutJob(EMBridge::kSendSlot, EMJob::kSend, 22, EMJob::kRunning);
    EMPendingDialog* dialog = EMBridge::PendingDialog();
    dialog->kind = 1;
    dialog->reply.Create(view, 23);
    // The callback answers through the dialog's own reply, so a script with id 23 proves that Pump
    // ran it.
    dialog->run = [](EMPendingDialog* d) { d->reply.Resolve("\"dialog\""); };

    EXPECT_TRUE(EMBridge::Pump(view, true));
    EXPECT_TRUE(EMBridge::Pump(view, true));
    EXPECT_TRUE(EMBridge::Pump(view, true)); // the dialog, once no job is done
    // Only the running send job is left. It counts as no work, did not hold back the dialog, and
    // keeps its slot.
    EXPECT_FALSE(EMBridge::Pump(view, true));
    ASSERT_EQ(backend->ScriptCount(), 3);
    EXPECT_EQ(EnvelopeOf(backend->Script(0)), R"({"t":"res","id":20,"r":"test"})");
    EXPECT_EQ(EnvelopeOf(backend->Script(1)), R"({"t":"res","id":21,"r":"other"})");
    EXPECT_EQ(EnvelopeOf(backend->Script(2)), R"({"t":"res","id":23,"r":"dialog"})");
    EXPECT_NE(EMBridge::SlotJob(EMBridge::kSendSlot), nullptr);
}

TEST_F(EMBridgeCore, ShutdownDropsWaitingRequests) {
    // Nothing in this test moves either job to kDone, so Shutdown has to give up on both and
    // answer their requests itself.
    EMJob* running = PutJob(EMBridge::kTestSlot, EMJob::kTest, 30, EMJob::kRunning);
    running->refCount.fetch_add(1); // the job thread's reference
    PutJob(EMBridge::kUpdateSlot, EMJob::kUpdate, 31, EMJob::kRunning);
    EMPendingDialog* dialog = EMBridge::PendingDialog();
    dialog->kind = 2;
    dialog->reply.Create(view, 32);
    EMBridge::AuthorizeAttachmentPath("/tmp/a.pdf");
    EMBridge::Shutdown();
    EXPECT_EQ(g_cancelAll, 1);
    EXPECT_EQ(g_cancelTests, 1);                 // the running test job's own token again
    EXPECT_EQ(g_cancelSyncs + g_cancelSends, 0); // the update check watches none
    EXPECT_FALSE(EMStore::IsOpen());
    // Shutdown also forgets the authorized attachment paths, so none carries over.
    EXPECT_EQ(EMBridge::AuthorizedPathCount(), 0);
    EXPECT_EQ(EMBridge::SlotJob(EMBridge::kTestSlot), nullptr);
    // One answer for each waiting request: the test job (30), the update job (31) and the dialog
    // (32), in that order.
    ASSERT_EQ(backend->ScriptCount(), 3);
    for (int i = 0; i < 3; ++i) {
        nlohmann::json e = nlohmann::json::parse(EnvelopeOf(backend->Script(i)));
        EXPECT_EQ(e["c"], "EDROPPED");
        EXPECT_EQ(e["id"], 30 + i);
    }
    // Gives back the reference added above, which kept the record valid after Shutdown emptied the
    // slot.
    EMJob::Release(running); // the thread ends later and frees its record
    EXPECT_EQ(ZWebReply::LiveCount(), 0);
}

TEST_F(EMBridgeCore, AuthorizedPathsKeepTheNewest) {
    EMBridge::AuthorizeAttachmentPath("");
    // Paths 0 to 69 overflow the list, and the oldest are dropped: /p/5 is gone and /p/6 is the
    // first one kept, which leaves 64 entries.
    for (int i = 0; i < 70; ++i)
        EMBridge::AuthorizeAttachmentPath(("/p/" + std::to_string(i)).c_str());
    // Authorizing a path already in the list adds no entry. A second copy would have pushed out
    // /p/6.
    EMBridge::AuthorizeAttachmentPath("/p/69");
    EXPECT_EQ(EMBridge::AuthorizedPathCount(), EMBridge::kMaxAuthorizedPaths);
    EXPECT_FALSE(EMBridge::IsAuthorizedAttachmentPath("/p/5"));
    EXPECT_TRUE(EMBridge::IsAuthorizedAttachmentPath("/p/6"));
    EXPECT_TRUE(EMBridge::IsAuthorizedAttachmentPath("/p/69"));
    // Paths are compared case-sensitively.
    EXPECT_FALSE(EMBridge::IsAuthorizedAttachmentPath("/P/69"));
}

} // namespace
