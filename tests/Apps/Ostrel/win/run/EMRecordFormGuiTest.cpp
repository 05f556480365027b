// The organiser's rule form as a user changes it, in the program's own loop
// on the real web engine under the test display: a rule whose folder and
// tag have been deleted shows them as gone, not as "no folder" and "no
// tag"; the first options (no folder, no tag), taken with real keys
// through the X server, are saved. Screenshots are kept in
// test-output/ostrel-record-form/.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "EMPageSteps.h"
#include "EMShellRun.h"
#include "EMShellState.h"
#include "ZPath.h"
#include "ZTestDisplay.h"
#include "ZTestSessionBus.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"
#include "ZWebShellWin.h"

// A namespace of its own: the test files of this program build as one unit.
namespace em_record_form {

using Json = nlohmann::json;

// T.editRule(): opens the rules and the editor of the rule named Reports;
// T.rule(): that rule as the store keeps it.
const char kHelpers[] = R"JS(
Object.assign(T, {
  async rule() {
    const { ruleList } = await import('./js/organiser/rules.js');
    return ruleList(await ostrel.client.call('em.rules')).find((r) => r.name === 'Reports');
  },
  async editRule() {
    for (const open of T.$$('dialog[open]').reverse()) open.querySelector('.dialog-close').click();
    ostrel.actions.organiser('rules');
    const row = await T.until(() => T.$$('dialog[open] .record-row').find((r) => r.textContent.includes('Reports')), 'the rules');
    T.$('button', row).click(); // its first button: Edit
    return await T.until(() => T.$$('dialog[open]').length === 2 && T.$$('dialog[open]').pop(), 'the rule editor');
  },
  async saveRule(dialog) {
    T.$('.dialog-buttons button.primary', dialog).click();
    const refused = () => T.$$('.error-slot', dialog).map((e) => e.textContent).find(Boolean);
    await T.until(() => !dialog.open || refused(), 'the editor closed');
    if (dialog.open) return { refused: refused() };
    const r = await T.rule();
    return { move: r.actionMoveFolder, tag: r.actionAddTag };
  },
  shown: (dialog, name) => {
    const el = T.$(`[name=${name}]`, dialog);
    return el.selectedIndex < 0 ? '(none)' : el.options[el.selectedIndex].textContent;
  },
});
return true;
)JS";

class PageUser : public EMPageUser {
public:
    explicit PageUser(ztest::TestDisplay* display)
        : EMPageUser(display, "ostrel-record-form", kHelpers) {}
};

void CheckGoneFolderAndTag(ztest::TestDisplay* display, PageUser& page) {
    Json r = page.Step("shown", R"JS(
      const dialog = await T.editRule();
      const shown = { move: T.shown(dialog, 'actionMoveFolder'), tag: T.shown(dialog, 'actionAddTag') };
      dialog.querySelector('.dialog-close').click();
      const t = ostrel.t;
      return { ...shown, expected: { move: t('{value}（已不可用）', { value: T.gone.move }), tag: t('{value}（已不可用）', { value: T.gone.tag }) } };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["move"], r["expected"]["move"]) << r.dump();
    EXPECT_EQ(r["tag"], r["expected"]["tag"]) << r.dump();

    // Home on a closed list takes its first option, as a user picks it.
    r = page.Step("focus folder", R"JS(
      const dialog = await T.editRule();
      T.$('[name=actionMoveFolder]', dialog).focus();
      return true;
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    display->Run("xdotool key Home Tab Home");
    r = page.Step("first options", R"JS(
      const dialog = T.$$('dialog[open]').pop();
      await T.until(() => T.$('[name=actionAddTag]', dialog).selectedIndex === 0, 'the first tag option');
      const shown = { move: T.shown(dialog, 'actionMoveFolder'), tag: T.shown(dialog, 'actionAddTag') };
      const first = { move: ostrel.t('不移动'), tag: ostrel.t('不加标签') };
      return { shown, first, saved: await T.saveRule(dialog) };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["shown"], r["first"]) << r.dump();
    EXPECT_EQ(r["saved"], Json({{"move", ""}, {"tag", ""}})) << r.dump();
}

TEST(EMRecordFormGui, AGoneFolderIsShownAndNoFolderCanBeChosen) {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    ASSERT_NE(display, nullptr) << error;
    ASSERT_TRUE(ztest::SharedSessionBus().Start(&error)) << error;
    ztest::TempFolder home("ostrel-record-form");
    ASSERT_TRUE(ZPath::SetDataDirOverride(home.Path().c_str()));
    EMShell() = EMShellState();

    const char* argv[] = {"ostrel"};
    std::thread user([&] {
        [&] {
            PageUser page(display);
            ASSERT_TRUE(page.WaitReady(90000)) << "the page never came up";
            Json r = page.Step("rule", R"JS(
              await T.until(() => T.$('#message-list li.msg') && !ostrel.sync.busy, 'the first inbox', 30000);
              // A folder and a tag the rule names, both deleted since.
              const { folderId } = await ostrel.client.call('em.createFolder', { name: 'Reports', color: '' });
              const boot = await ostrel.client.call('em.saveTag', { id: '', name: 'Monthly', color: '' });
              const tagId = (boot.tags || boot.bootstrap.tags).find((tag) => tag.name === 'Monthly').id;
              await ostrel.client.call('em.saveRule', { id: '', name: 'Reports', enabled: true, condField: 'SUBJECT', condOp: 'CONTAINS',
                condValue: 'report', actionMoveFolder: folderId, actionAddTag: tagId });
              await ostrel.client.call('em.deleteFolder', { id: folderId });
              await ostrel.client.call('em.deleteTag', { id: tagId });
              ostrel.actions.setBoot(await ostrel.client.call('em.bootstrap'));
              T.gone = { move: folderId, tag: tagId };
              const r = await T.rule();
              return { move: r.actionMoveFolder, tag: r.actionAddTag, gone: T.gone };
            )JS");
            ASSERT_TRUE(EMStepOk(r)) << r.dump();
            ASSERT_EQ(r["move"], r["gone"]["move"]) << r.dump();
            ASSERT_EQ(r["tag"], r["gone"]["tag"]) << r.dump();
            CheckGoneFolderAndTag(display, page);
        }();
        ZWebShellRequestQuit();
    });
    int exitCode = EMShellMain(1, argv, EMPagePlatform());
    user.join();
    ZWebShellPumpMessages(0); // a late quit request must not reach a later loop
    EMPageView() = nullptr;
    EXPECT_EQ(exitCode, kEMExitOk);
    ZPath::SetDataDirOverride(nullptr);
}

} // namespace em_record_form
