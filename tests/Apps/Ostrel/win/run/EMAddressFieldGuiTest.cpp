// The composer's To field as a user fills it, in the program's own loop on
// the real web engine under the test display, with the demo workspace and
// two contacts of the user's: every key, the paste and the click go
// through the X server (xdotool), and a name is committed through a real
// input method (ibus with its pinyin engine, started by the test on its
// own socket). Typed Latin, typed Chinese, a pasted name and a committed
// composition each open the contact's option under the field, where a
// click reaches it; the method's unfinished text lists nothing. A known
// address typed whole and a click in Subject put what is typed next in
// Subject, and To stays as typed. Each step's screenshot is kept in
// test-output/ostrel-address-field/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "EMPageSteps.h"
#include "EMShellRun.h"
#include "EMShellState.h"
#include "ZPath.h"
#include "ZTestDisplay.h"
#include "ZTestProcess.h"
#include "ZTestSessionBus.h"
#include "ZTestTempFolder.h"
#include "ZWebShellWin.h"

// A namespace of its own: the test files of this program build as one unit.
namespace em_address_field {

using Json = nlohmann::json;

// T.list(): the completion list as the user sees it, its options and why
// the first cannot be clicked where it is drawn (empty when it can): not
// under the field, outside the page, or covered.
const char kHelpers[] = R"JS(
Object.assign(T, {
  state: () => ({ to: T.$('#c-to').value, subject: T.$('#c-subject').value, focus: document.activeElement.id }),
  center(el) {
    const box = el.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  },
  list() {
    const popup = T.$('#c-suggest');
    const options = popup.hidden ? [] : [...popup.querySelectorAll('li')];
    const listed = options.map((li) => li.textContent);
    if (!options.length) return { listed, reach: 'no list' };
    const field = T.$('#c-to').getBoundingClientRect();
    const box = popup.getBoundingClientRect();
    if (Math.abs(box.left - field.left) > 2 || Math.abs(box.top - field.bottom) > 2) {
      const at = (b) => JSON.stringify([b.left, b.top, b.right, b.bottom].map(Math.round));
      return { listed, reach: 'the list at ' + at(box) + ', the field at ' + at(field) };
    }
    return { listed, reach: T.reach(options[0]), ...T.center(options[0]) };
  },
});
return true;
)JS";

class PageUser : public EMPageUser {
public:
    explicit PageUser(ztest::TestDisplay* display)
        : EMPageUser(display, "ostrel-address-field", kHelpers) {}
};

bool Ok(const Json& r) {
    return !(r.is_object() && r.contains("error"));
}

// ibus for the test's display: the daemon on a socket in the test's folder,
// its settings in memory, no panel. The program's GTK takes it as its input
// method when GTK_IM_MODULE and IBUS_ADDRESS are set before its first
// window; the engine is switched as a user switches it.
class InputMethod {
public:
    InputMethod(ztest::TestDisplay* display, const std::string& folder)
        : m_display(display), m_address("unix:path=" + folder + "/ibus") {}

    bool Start(std::string* error) {
        ztest::ProcessOptions options;
        options.argv = {"ibus-daemon", "--panel=disable", "--emoji-extension=disable",
                        "--address=" + m_address};
        options.env = {"GSETTINGS_BACKEND=memory", "IBUS_ADDRESS=" + m_address};
        if (!m_daemon.Start(options, error)) return false;
        setenv("IBUS_ADDRESS", m_address.c_str(), 1);
        setenv("GTK_IM_MODULE", "ibus", 1);
        // The daemon takes an engine once its socket listens.
        for (int i = 0; i < 200 && m_daemon.Running(); ++i) {
            if (Use("xkb:us::eng")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        *error = "ibus-daemon did not take an engine: " + Engine();
        return false;
    }

    ~InputMethod() {
        unsetenv("GTK_IM_MODULE");
        unsetenv("IBUS_ADDRESS");
    }

    // Its command fails when it cannot set the display's keyboard layout;
    // the engine in use is what counts.
    bool Use(const std::string& engine) {
        m_display->Run("ibus engine " + engine);
        return Engine() == engine;
    }

    std::string Engine() {
        std::string out = m_display->Run("ibus engine");
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

private:
    ztest::TestDisplay* m_display;
    std::string m_address;
    ztest::Process m_daemon;
};

const char kWangFang[] = "王芳 <wang.fang@mail.test>";

void Click(ztest::TestDisplay* display, PageUser& user, const Json& at) {
    display->Run("xdotool mousemove --window " + user.Window() + " " +
                 std::to_string(at["x"].get<int>()) + " " + std::to_string(at["y"].get<int>()) +
                 " click 1");
}

// Empties To with real keys, the caret staying there.
void ClearTo(ztest::TestDisplay* display, PageUser& user) {
    display->Run("xdotool key ctrl+a BackSpace");
    Json r = user.Step("clear", R"JS(
      await T.until(() => T.$('#c-to').value === '' && T.$('#c-suggest').hidden, 'To empty');
      return true;
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
}

// Each way a name reaches To without an input method lists the contact
// under the field.
void CheckKeysAndPaste(ztest::TestDisplay* display, PageUser& user) {
    struct Entry {
        const char* what;
        const char* keys;
    };
    const Entry kEntries[] = {
        {"typed-latin", "xdotool type wang"},
        // A key of the keymap that types 王: xdotool's own short-lived
        // binding may be gone before the program reads the key.
        {"typed-chinese", "xmodmap -e 'keycode any = U738B' && xdotool type 王"},
        // xclip keeps serving the selection in the background: its output
        // must not hold the command's.
        {"pasted", "printf 王 | xclip -selection clipboard -i >/dev/null 2>&1; xdotool key ctrl+v"},
    };
    for (const Entry& entry : kEntries) {
        ClearTo(display, user);
        display->Run(entry.keys);
        Json r = user.Step(entry.what, R"JS(
          await T.until(() => /wang|王/.test(T.$('#c-to').value), 'the name in To');
          await T.until(() => T.list().listed.length, 'a list', 3000).catch(() => {});
          return { value: T.$('#c-to').value, ...T.list() };
        )JS");
        ASSERT_TRUE(Ok(r)) << entry.what << ": " << r.dump();
        EXPECT_EQ(r["listed"], Json::array({kWangFang})) << entry.what << ": " << r.dump();
        EXPECT_EQ(r["reach"], "") << entry.what << ": " << r.dump();
        EXPECT_TRUE(user.Shoot(entry.what));
    }
}

// bob@example.org typed whole, then a click in Subject and more typing.
void CheckClickInSubject(ztest::TestDisplay* display, PageUser& user) {
    ClearTo(display, user);
    display->Run("xdotool type bob@example.org");
    Json r = user.Step("known-address", R"JS(
      await T.until(() => T.$('#c-to').value === 'bob@example.org', 'the address in To');
      return T.center(T.$('#c-subject'));
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("known-address"));
    Click(display, user, r);
    display->Run("xdotool type 'Lunch plans'");
    r = user.Step("subject-typed", R"JS(
      await T.until(() => (T.$('#c-to').value + T.$('#c-subject').value).includes('Lunch plans'), 'the typed subject');
      return T.state();
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
    EXPECT_EQ(r["to"], "bob@example.org") << r.dump();
    EXPECT_EQ(r["subject"], "Lunch plans") << r.dump();
    EXPECT_EQ(r["focus"], "c-subject") << r.dump();
    EXPECT_TRUE(user.Shoot("subject-typed"));
}

// wangfang through the pinyin engine: nothing listed while it composes;
// its first candidate committed with space lists the contact under the
// field, and a click there takes it.
void CheckPinyin(ztest::TestDisplay* display, PageUser& user, InputMethod& method) {
    Json r = user.Step("to-center", "return T.center(T.$('#c-to'));");
    ASSERT_TRUE(Ok(r)) << r.dump();
    Click(display, user, r);
    ClearTo(display, user);
    ASSERT_TRUE(method.Use("libpinyin")) << "the pinyin engine: " << method.Engine();
    display->Run("xdotool type wangfang");
    r = user.Step("composing", R"JS(
      await T.until(() => T.composing && T.$('#c-to').value === '王芳', 'the method composing 王芳');
      return T.list();
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
    EXPECT_EQ(r["listed"], Json::array()) << "the unfinished text was searched: " << r.dump();
    EXPECT_TRUE(user.Shoot("composing"));
    display->Run("xdotool key space");
    r = user.Step("committed", R"JS(
      await T.until(() => !T.composing, 'the commit');
      await T.until(() => T.list().listed.length, 'a list', 3000).catch(() => {});
      return { value: T.$('#c-to').value, ...T.list() };
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
    EXPECT_EQ(r["value"], "王芳") << r.dump();
    EXPECT_EQ(r["listed"], Json::array({kWangFang})) << r.dump();
    ASSERT_EQ(r["reach"], "") << r.dump();
    EXPECT_TRUE(user.Shoot("committed"));
    Click(display, user, r);
    r = user.Step("taken", R"JS(
      await T.until(() => T.$('#c-to').value !== '王芳', 'the option taken');
      return T.state();
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
    EXPECT_EQ(r["to"], std::string(kWangFang) + ", ") << r.dump();
}

TEST(EMAddressFieldGui, ToListsWhatTheUserEnteredAndLetsThemMoveOn) {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    ASSERT_NE(display, nullptr) << error;
    ASSERT_TRUE(ztest::SharedSessionBus().Start(&error)) << error;
    ztest::TempFolder home("ostrel-address-field");
    InputMethod method(display, home.Path());
    ASSERT_TRUE(method.Start(&error)) << error;
    ASSERT_TRUE(ZPath::SetDataDirOverride(home.Path().c_str()));
    EMShell() = EMShellState();

    const char* argv[] = {"ostrel"};
    std::thread user([&] {
        [&] {
            PageUser page(display);
            ASSERT_TRUE(page.WaitReady(90000)) << "the page never came up";
            Json r = page.Step("compose", R"JS(
              await T.until(() => T.$('#message-list li.msg') && !ostrel.sync.busy, 'the first inbox', 30000);
              const { contactList } = await import('./js/organiser/contacts.js');
              for (const [name, email] of [['王芳', 'wang.fang@mail.test'], ['bob', 'bob@example.org']])
                ostrel.store.state.contacts = contactList(await ostrel.client.call('em.saveContact', { id: '', name, email }));
              await ostrel.actions.compose();
              const to = await T.until(() => !T.$('#composer').hidden && T.$('#c-to'), 'the composer');
              to.addEventListener('compositionstart', () => (T.composing = true));
              to.addEventListener('compositionend', () => (T.composing = false));
              return T.center(to);
            )JS");
            ASSERT_TRUE(Ok(r)) << r.dump();
            Click(display, page, r);
            CheckKeysAndPaste(display, page);
            CheckClickInSubject(display, page);
            CheckPinyin(display, page, method);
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

} // namespace em_address_field
