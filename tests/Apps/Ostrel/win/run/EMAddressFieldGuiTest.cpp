// The composer's To field as a user fills it, in the program's own loop on
// the real web engine under the test display, with the demo workspace, an
// account of the user's that sends to an SMTP sink (aiosmtpd) and four
// contacts: every key, the paste and the click go through the X server
// (xdotool), and a name is committed through a real input method (ibus
// with its pinyin engine, started by the test on its own socket). Typed
// Latin, typed Chinese, a pasted name and a committed composition each open
// the contact's option under the field, where a click reaches it; the
// method's unfinished text lists nothing. What the user typed stays unless
// they chose an option: a new address that a contact's address contains,
// or a known one with a longer look-alike, stays as typed through Enter or
// a click in Subject, where what is typed next goes; a partial entry and
// Enter take the first option, the arrows and Enter the one pointed at.
// The sink receives a send for exactly the typed recipient, and a picked
// one in a To header without a trailing comma; whom a send wrote to is
// offered in the next composer. Each step's screenshot is kept in
// test-output/ostrel-address-field/.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EMPageSteps.h"
#include "EMShellRun.h"
#include "EMShellState.h"
#include "ZPath.h"
#include "ZTestAiosmtpd.h"
#include "ZTestDisplay.h"
#include "ZTestProcess.h"
#include "ZTestSessionBus.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"
#include "ZWebShellWin.h"

// A namespace of its own: the test files of this program build as one unit.
namespace em_address_field {

using Json = nlohmann::json;

// T.list(): the completion list as the user sees it, its options and why
// the first cannot be clicked where it is drawn (empty when it can): not
// under the field, outside the page, or covered. T.keys: the keys the page
// has been given since the last T.keys.length = 0.
const char kHelpers[] = R"JS(
T.keys = [];
document.addEventListener('keydown', (e) => T.keys.push(e.key), true);
Object.assign(T, {
  state() {
    const at = document.activeElement;
    const caret = at && 'selectionStart' in at && at.selectionStart === at.value.length ? 'end' : 'not at the end';
    return { to: T.$('#c-to').value, subject: T.$('#c-subject').value, focus: at.id, caret };
  },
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

const char kWangFang[] = "王芳 <wang.fang@corp.example>";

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

// To and Subject emptied (the focus in To) for the next case.
void StartOver(ztest::TestDisplay* display, PageUser& user) {
    Json r = user.Step("start-over", R"JS(
      T.$('#c-subject').value = '';
      return T.center(T.$('#c-to'));
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
    Click(display, user, r);
    ClearTo(display, user);
}

// Text typed in To, then keys, then a click in Subject and more typing.
struct Filling {
    const char* name;
    const char* typed;
    const char* keys;    // xdotool key names, or ""
    const char* subject; // typed in Subject after a click there, or ""
    const char* to;      // then To, Subject and the focused field, its
    const char* focus;   // caret at the end
};

const Filling kFillings[] = {
    // A new address that a contact's address contains.
    {"new-enter", "fang@corp.example", "Return", "", "fang@corp.example", "c-to"},
    {"new-enter-ann", "ann@example.org", "Return", "", "ann@example.org", "c-to"},
    {"new-subject", "fang@corp.example", "", "Hello Fang", "fang@corp.example", "c-subject"},
    {"new-subject-ann", "ann@example.org", "", "Hello Ann", "ann@example.org", "c-subject"},
    // A known address whose look-alike jimbob@example.org is a contact too.
    {"known-subject", "bob@example.org", "", "Lunch plans", "bob@example.org", "c-subject"},
    // A partial entry takes the first match; the arrows another one.
    {"partial-enter", "jo", "Return", "", "joann <joann@example.org>, ", "c-to"},
    {"partial-name-enter", "wang", "Return", "", "王芳 <wang.fang@corp.example>, ", "c-to"},
    {"arrows-enter", "j", "Down Down Return", "", "joann <joann@example.org>, ", "c-to"},
};

int Words(const std::string& text) {
    std::istringstream in(text);
    int count = 0;
    for (std::string word; in >> word;)
        ++count;
    return count;
}

// Fills To (and Subject) as the entry says; returns T.state() then.
Json Fill(ztest::TestDisplay* display, PageUser& user, const Filling& entry) {
    const std::string name = entry.name;
    display->Run("xdotool type '" + std::string(entry.typed) + "'");
    Json r =
        user.Step(name + "-typed", R"JS(
      await T.until(() => T.$('#c-to').value === ')JS" +
                                       std::string(entry.typed) + R"JS(', 'the typed text in To');
      T.keys.length = 0;
      return T.center(T.$('#c-subject'));
    )JS");
    if (!Ok(r)) return r;
    Json subject = r;
    if (*entry.keys) {
        display->Run("xdotool key " + std::string(entry.keys));
        r = user.Step(name + "-keys",
                      "await T.until(() => T.keys.length >= " + std::to_string(Words(entry.keys)) +
                          ", 'the keys'); return T.state();");
        if (!Ok(r) || !*entry.subject) return r;
    }
    Click(display, user, subject);
    display->Run("xdotool type '" + std::string(entry.subject) + "'");
    return user.Step(name, R"JS(
      await T.until(() => (T.$('#c-to').value + T.$('#c-subject').value).includes(')JS" +
                               std::string(entry.subject) + R"JS('), 'the typed subject');
      return T.state();
    )JS");
}

// Each entry from empty fields: To, Subject and the caret as the user meant.
void CheckWhatIsTypedStays(ztest::TestDisplay* display, PageUser& user) {
    for (const Filling& entry : kFillings) {
        StartOver(display, user);
        Json r = Fill(display, user, entry);
        ASSERT_TRUE(Ok(r)) << entry.name << ": " << r.dump();
        EXPECT_EQ(r["to"], std::string(entry.to)) << entry.name << ": " << r.dump();
        EXPECT_EQ(r["subject"], std::string(entry.subject)) << entry.name << ": " << r.dump();
        EXPECT_EQ(r["focus"], std::string(entry.focus)) << entry.name << ": " << r.dump();
        EXPECT_EQ(r["caret"], "end") << entry.name << ": " << r.dump();
        EXPECT_TRUE(user.Shoot(entry.name));
    }
}

// The sink's message with this subject as python reads it: its To header
// as it came (unfolded) and decoded, and the addresses in it; with the
// envelope's recipients. Null when none came.
Json SentMail(const ztest::TestServer& sink, const std::string& subject) {
    for (const ztest::SmtpDelivery& d : ztest::AiosmtpdDeliveries(sink)) {
        int code = -1;
        std::string out = ztest::RunPython(R"PY(
import sys, json, re, email
from email import policy
from email.utils import getaddresses
raw = sys.stdin.buffer.read()
m = email.message_from_bytes(raw, policy=policy.compat32)
to = re.sub(r'\r?\n(?=[ \t])', '', m['To'] or '')
decoded = str(email.message_from_bytes(raw, policy=policy.default)['To'])
print(json.dumps({'subject': m['Subject'], 'to': to, 'decoded': decoded,
                  'addresses': [a for _, a in getaddresses([decoded])]}))
)PY",
                                           d.message, &code);
        Json mail = Json::parse(out, nullptr, false);
        if (code != 0 || mail.is_discarded() || mail["subject"] != subject) continue;
        mail["rcptTos"] = d.rcptTos;
        return mail;
    }
    return nullptr;
}

// A new composer (the one open given up), the focus in To.
void Compose(ztest::TestDisplay* display, PageUser& user, const std::string& name) {
    Json r = user.Step(name, R"JS(
      const opened = ostrel.actions.compose();
      const giveUp = T.$('dialog[open] button.danger');
      if (giveUp) giveUp.click();
      await opened;
      const to = await T.until(() => !T.$('#composer').hidden && T.$('#c-to'), 'the composer');
      return T.center(to);
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
    Click(display, user, r);
}

// Send, with a real click; what the status bar says then.
Json Send(ztest::TestDisplay* display, PageUser& user, const std::string& name) {
    Json r = user.Step(name, "return { reach: T.reach('#c-send'), ...T.center(T.$('#c-send')) };");
    if (!Ok(r)) return r;
    EXPECT_EQ(r["reach"], "") << r.dump();
    Click(display, user, r);
    return user.Step(name + "-sent", R"JS(
      await T.until(() => T.$('#composer').hidden || T.$('#composer .error-slot:not([hidden])'), 'the send');
      return { closed: T.$('#composer').hidden, status: T.$('#status').textContent };
    )JS");
}

// A new address typed whole and Enter, and a picked contact, each sent to
// the sink: the envelope and the To header carry what the user meant.
// Whom the first send wrote to is then offered in a new composer.
void CheckSends(ztest::TestDisplay* display, PageUser& user, const ztest::TestServer& sink) {
    struct Sent {
        Filling entry;
        std::vector<std::string> rcptTos;
        const char* header; // as it came
        const char* decoded;
    };
    const Sent kSends[] = {
        {{"send-new", "fang@corp.example", "Return", "Hello Fang", "fang@corp.example",
          "c-subject"},
         {"fang@corp.example"},
         "fang@corp.example",
         "fang@corp.example"},
        {{"send-picked", "wang", "Return", "For Fang", "王芳 <wang.fang@corp.example>, ",
          "c-subject"},
         {"wang.fang@corp.example"},
         "=?UTF-8?B?546L6Iqz?= <wang.fang@corp.example>",
         "王芳 <wang.fang@corp.example>"},
    };
    for (const Sent& sent : kSends) {
        const std::string name = sent.entry.name;
        Compose(display, user, name + "-compose");
        Json r = Fill(display, user, sent.entry);
        ASSERT_TRUE(Ok(r)) << name << ": " << r.dump();
        EXPECT_EQ(r["to"], std::string(sent.entry.to)) << name << ": " << r.dump();
        r = Send(display, user, name);
        ASSERT_TRUE(Ok(r)) << name << ": " << r.dump();
        ASSERT_EQ(r["closed"], true) << name << ": " << r.dump();
        EXPECT_TRUE(user.Shoot(name));
        Json mail = SentMail(sink, sent.entry.subject);
        ASSERT_TRUE(mail.is_object()) << name << ": not in the sink";
        EXPECT_EQ(mail["rcptTos"], Json(sent.rcptTos)) << name << ": " << mail.dump();
        EXPECT_EQ(mail["to"], std::string(sent.header)) << name << ": " << mail.dump();
        EXPECT_EQ(mail["decoded"], std::string(sent.decoded)) << name << ": " << mail.dump();
        EXPECT_EQ(mail["addresses"], Json(sent.rcptTos)) << name << ": " << mail.dump();
    }
    Compose(display, user, "next-compose");
    display->Run("xdotool type fang");
    Json r = user.Step("next-offered", R"JS(
      await T.until(() => T.$('#c-to').value === 'fang', 'fang in To');
      await T.until(() => T.list().listed.length, 'a list', 3000).catch(() => {});
      return T.list();
    )JS");
    ASSERT_TRUE(Ok(r)) << r.dump();
    EXPECT_EQ(r["listed"], Json::array({"fang <fang@corp.example>", kWangFang})) << r.dump();
    EXPECT_EQ(r["reach"], "") << r.dump();
    EXPECT_TRUE(user.Shoot("next-offered"));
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
    ztest::AiosmtpdOptions sinkOptions;
    sinkOptions.users = {{"alice", "s3cret"}};
    ztest::TestServer sink;
    ASSERT_TRUE(sink.Start(ztest::AiosmtpdSpec(sinkOptions), &error)) << error;
    ASSERT_TRUE(ZPath::SetDataDirOverride(home.Path().c_str()));
    EMShell() = EMShellState();

    const char* argv[] = {"ostrel"};
    std::thread user([&] {
        [&] {
            PageUser page(display);
            ASSERT_TRUE(page.WaitReady(90000)) << "the page never came up";
            // The user's account sends to the sink without TLS, which
            // the test display's trust store need not know.
            Json r = page.Step("compose", R"JS(
              await T.until(() => T.$('#message-list li.msg') && !ostrel.sync.busy, 'the first inbox', 30000);
              const { contactList } = await import('./js/organiser/contacts.js');
              const people = [['王芳', 'wang.fang@corp.example'], ['bob', 'bob@example.org'], ['jimbob', 'jimbob@example.org'], ['joann', 'joann@example.org']];
              for (const [name, email] of people)
                ostrel.store.state.contacts = contactList(await ostrel.client.call('em.saveContact', { id: '', name, email }));
              const saved = await ostrel.client.call('em.saveAccount', {
                email: 'alice@mail.test', displayName: 'Alice', recvHost: '127.0.0.1', recvPort: 9,
                smtpHost: '127.0.0.1', smtpPort: )JS" +
                                              std::to_string(sink.Port()) + R"JS(, smtpSecurity: 2,
                saslMech: 0, username: 'alice', passwordOrToken: 's3cret' });
              ostrel.actions.setBoot(saved.bootstrap);
              await ostrel.actions.compose();
              const to = await T.until(() => !T.$('#composer').hidden && T.$('#c-to'), 'the composer');
              to.addEventListener('compositionstart', () => (T.composing = true));
              to.addEventListener('compositionend', () => (T.composing = false));
              return T.center(to);
            )JS");
            ASSERT_TRUE(Ok(r)) << r.dump();
            Click(display, page, r);
            CheckKeysAndPaste(display, page);
            CheckWhatIsTypedStays(display, page);
            CheckSends(display, page, sink);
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
