// The composer's To field as a user fills it, in the program's own loop on
// the real web engine under the test display, with the demo workspace, an
// account of the user's that sends to an SMTP sink (aiosmtpd) and six
// contacts: every key, the paste and the click go through the X server
// (xdotool), and a name is committed through a real input method (ibus
// with its pinyin engine, started by the test on its own socket). Typed
// Latin, typed Chinese, a pasted name and a committed composition each open
// the contact's option under the field, where a click reaches it; the
// method's unfinished text lists nothing. The list opens in the flow under
// To and stands over no field. What the user typed stays unless they chose
// an option: a new address that a contact's address contains, one on a
// host without a dot, an address being written, or a known one with a
// longer look-alike, stays as typed through Enter or a click in Subject,
// where what is typed next goes; a partial name and Enter take the first
// option, the arrows and Enter the one pointed at, and Enter with the
// pointer on an option the one shown highlighted; Tab to Cc and a letter
// there keep Cc's list shown for Enter. A left click on a drawn option
// takes it, after an address one letter short or a name and the first
// letter of a host too, and replaces the whole piece it was listed for
// when the caret has moved within it; once the caret has left that piece
// (Home, a click on another address in To) the list is closed and Enter
// takes nothing; a right click takes nothing, a middle one pastes
// nothing; a click in Subject or
// Bcc with a partial name's list open puts the caret there and leaves To
// as typed. The sink receives a send for exactly the typed recipient, a
// picked one in a To header without a trailing comma, a clicked one with
// a Bcc that is not in To, and a name with a comma, typed or written to
// from the contacts list, in quotes; whom a send wrote to is offered in
// the next composer; the list can be reached at 640x480. Each step's
// screenshot is kept in test-output/ostrel-address-field/.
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
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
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
        ASSERT_TRUE(EMStepOk(r)) << entry.what << ": " << r.dump();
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
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    Click(display, user, r);
    ClearTo(display, user);
}

// Text typed in To, then keys, then a click in Subject and more typing.
struct Filling {
    const char* name;
    const char* typed;
    int listed;          // options listed for the typed text
    const char* keys;    // xdotool key names, or ""
    const char* subject; // typed in Subject after a click there, or ""
    const char* to;      // then To, Subject and the focused field, its
    const char* focus;   // caret at the end
};

const Filling kFillings[] = {
    // A new address that a contact's address contains.
    {"new-enter", "fang@corp.example", 0, "Return", "", "fang@corp.example", "c-to"},
    {"new-enter-ann", "ann@example.org", 0, "Return", "", "ann@example.org", "c-to"},
    {"new-subject", "fang@corp.example", 0, "", "Hello Fang", "fang@corp.example", "c-subject"},
    {"new-subject-ann", "ann@example.org", 0, "", "Hello Ann", "ann@example.org", "c-subject"},
    // A whole address on a host without a dot, its look-alike on a longer
    // host a contact: the list offers it, and Enter or a click in Subject
    // keeps what was typed.
    {"dotless-enter", "root@localhost", 1, "Return", "", "root@localhost", "c-to"},
    {"dotless-subject", "root@localhost", 1, "", "Hi root", "root@localhost", "c-subject"},
    // The same with a domain being typed: the contact is offered.
    {"domain-enter", "joann@example.o", 1, "Return", "", "joann@example.o", "c-to"},
    {"domain-subject", "joann@example.o", 1, "", "Hi Joann", "joann@example.o", "c-subject"},
    {"domain-arrows", "joann@example.o", 1, "Down Return", "", "joann <joann@example.org>, ",
     "c-to"},
    // A known address whose look-alike jimbob@example.org is a contact too.
    {"known-subject", "bob@example.org", 0, "", "Lunch plans", "bob@example.org", "c-subject"},
    {"tagged-enter", "Fang+News@Corp.Example", 0, "Return", "", "Fang+News@Corp.Example", "c-to"},
    // An address being written lists its contact, and Enter keeps it.
    {"address-enter", "joann@", 1, "Return", "", "joann@", "c-to"},
    // A partial name takes the first match; the arrows another one; after
    // Escape, Enter keeps the letter.
    {"partial-enter", "jo", 1, "Return", "", "joann <joann@example.org>, ", "c-to"},
    {"partial-name-enter", "wang", 1, "Return", "", "王芳 <wang.fang@corp.example>, ", "c-to"},
    {"arrows-enter", "j", 2, "Down Down Return", "", "joann <joann@example.org>, ", "c-to"},
    {"escape-enter", "j", 2, "Escape Return", "", "j", "c-to"},
};

int Words(const std::string& text) {
    std::istringstream in(text);
    int count = 0;
    for (std::string word; in >> word;)
        ++count;
    return count;
}

// Fills To (and Subject) as the entry says; returns T.state() then, with
// how many options the typed text listed.
Json Fill(ztest::TestDisplay* display, PageUser& user, const Filling& entry) {
    const std::string name = entry.name;
    display->Run("xdotool type '" + std::string(entry.typed) + "'");
    Json r =
        user.Step(name + "-typed", R"JS(
      await T.until(() => T.$('#c-to').value === ')JS" +
                                       std::string(entry.typed) + R"JS(', 'the typed text in To');
      T.keys.length = 0;
      T.listed = T.list().listed.length;
      // Whether the click in Subject crosses the list.
      const at = T.center(T.$('#c-subject'));
      const popup = T.$('#c-suggest');
      const box = popup.getBoundingClientRect();
      T.over = !popup.hidden && at.x >= box.left && at.x <= box.right && at.y >= box.top && at.y <= box.bottom;
      return at;
    )JS");
    if (!EMStepOk(r)) return r;
    Json subject = r;
    if (*entry.keys) {
        display->Run("xdotool key " + std::string(entry.keys));
        // Subject where it is drawn now: a list the keys closed gave its
        // room back.
        r = user.Step(name + "-keys",
                      "await T.until(() => T.keys.length >= " + std::to_string(Words(entry.keys)) +
                          ", 'the keys'); return { listed: T.listed, over: T.over, ...T.state(), "
                          "subjectAt: T.center(T.$('#c-subject')) };");
        if (!EMStepOk(r) || !*entry.subject) return r;
        subject = r["subjectAt"];
    }
    Click(display, user, subject);
    display->Run("xdotool type '" + std::string(entry.subject) + "'");
    return user.Step(name, R"JS(
      await T.until(() => (T.$('#c-to').value + T.$('#c-subject').value).includes(')JS" +
                               std::string(entry.subject) + R"JS('), 'the typed subject');
      return { listed: T.listed, over: T.over, ...T.state() };
    )JS");
}

// Each entry from empty fields: the options listed, then To, Subject and
// the caret as the user meant.
void CheckWhatIsTypedStays(ztest::TestDisplay* display, PageUser& user) {
    for (const Filling& entry : kFillings) {
        StartOver(display, user);
        Json r = Fill(display, user, entry);
        ASSERT_TRUE(EMStepOk(r)) << entry.name << ": " << r.dump();
        EXPECT_EQ(r["listed"], entry.listed) << entry.name << ": " << r.dump();
        // No list stands where Subject is clicked.
        if (*entry.subject) {
            EXPECT_EQ(r["over"], false) << entry.name << ": " << r.dump();
        }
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
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    Click(display, user, r);
}

// Send, with a real click; what the status bar says then.
Json Send(ztest::TestDisplay* display, PageUser& user, const std::string& name) {
    Json r = user.Step(name, "return { reach: T.reach('#c-send'), ...T.center(T.$('#c-send')) };");
    if (!EMStepOk(r)) return r;
    EXPECT_EQ(r["reach"], "") << r.dump();
    Click(display, user, r);
    return user.Step(name + "-sent", R"JS(
      await T.until(() => T.$('#composer').hidden || T.$('#composer .error-slot:not([hidden])'), 'the send');
      return { closed: T.$('#composer').hidden, status: T.$('#status').textContent };
    )JS");
}

struct Sent {
    const char* name;
    const char* subject;
    std::vector<std::string> rcptTos;
    const char* header; // as it came
    const char* decoded;
};

// The sink's message of a send: the envelope and the To header carry what
// the user meant.
void CheckSent(const ztest::TestServer& sink, const Sent& sent) {
    Json mail = SentMail(sink, sent.subject);
    ASSERT_TRUE(mail.is_object()) << sent.name << ": not in the sink";
    EXPECT_EQ(mail["rcptTos"], Json(sent.rcptTos)) << sent.name << ": " << mail.dump();
    EXPECT_EQ(mail["to"], std::string(sent.header)) << sent.name << ": " << mail.dump();
    EXPECT_EQ(mail["decoded"], std::string(sent.decoded)) << sent.name << ": " << mail.dump();
    EXPECT_EQ(mail["addresses"], Json(sent.rcptTos)) << sent.name << ": " << mail.dump();
}

// A new address typed whole and Enter, a picked contact and a name with a
// comma typed in quotes, each sent to the sink; then a contact whose name
// has a comma written to from the contacts list. Whom the first send
// wrote to is then offered in a new composer.
void CheckSends(ztest::TestDisplay* display, PageUser& user, const ztest::TestServer& sink) {
    const struct {
        Filling entry;
        Sent sent;
    } kSends[] = {
        {{"send-new", "fang@corp.example", 0, "Return", "Hello Fang", "fang@corp.example",
          "c-subject"},
         {"send-new",
          "Hello Fang",
          {"fang@corp.example"},
          "fang@corp.example",
          "fang@corp.example"}},
        {{"send-picked", "wang", 1, "Return", "For Fang", "王芳 <wang.fang@corp.example>, ",
          "c-subject"},
         {"send-picked",
          "For Fang",
          {"wang.fang@corp.example"},
          "=?UTF-8?B?546L6Iqz?= <wang.fang@corp.example>",
          "王芳 <wang.fang@corp.example>"}},
        {{"send-quoted", "\"Doe, Jane\" <jane.doe@corp.example>", 0, "Return", "Quoted name",
          "\"Doe, Jane\" <jane.doe@corp.example>", "c-subject"},
         {"send-quoted",
          "Quoted name",
          {"jane.doe@corp.example"},
          "\"Doe, Jane\" <jane.doe@corp.example>",
          "\"Doe, Jane\" <jane.doe@corp.example>"}},
    };
    for (const auto& send : kSends) {
        const std::string name = send.entry.name;
        Compose(display, user, name + "-compose");
        Json r = Fill(display, user, send.entry);
        ASSERT_TRUE(EMStepOk(r)) << name << ": " << r.dump();
        EXPECT_EQ(r["listed"], send.entry.listed) << name << ": " << r.dump();
        EXPECT_EQ(r["to"], std::string(send.entry.to)) << name << ": " << r.dump();
        r = Send(display, user, name);
        ASSERT_TRUE(EMStepOk(r)) << name << ": " << r.dump();
        ASSERT_EQ(r["closed"], true) << name << ": " << r.dump();
        EXPECT_TRUE(user.Shoot(name));
        CheckSent(sink, send.sent);
    }

    // The contacts list's button that writes to "Li, Lei".
    Json r = user.Step("contacts-list", R"JS(
      ostrel.actions.organiser('contacts');
      const row = await T.until(() => T.$$('dialog[open] .record-row').find((row) => row.textContent.includes('Li, Lei')), 'the row of Li, Lei');
      const write = row.querySelectorAll('button')[1];
      write.scrollIntoView({ block: 'center' });
      await T.until(() => !T.reach(write), () => T.reach(write));
      return T.center(write);
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("contacts-list"));
    Click(display, user, r);
    r = user.Step("contacts-write", R"JS(
      await T.until(() => !T.$('#composer').hidden && T.$('#c-to').value.includes('li.lei'), 'the composer to Li, Lei');
      for (const open of T.$$('dialog[open]')) open.querySelector('.dialog-close').click();
      await T.until(() => !T.$('dialog[open]'), 'the contacts closed');
      // The subject only finds the message in the sink: no keys it could lose.
      T.$('#c-subject').value = 'From the contacts';
      return { to: T.$('#c-to').value };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["to"], "\"Li, Lei\" <li.lei@corp.example>") << r.dump();
    r = Send(display, user, "contacts-send");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["closed"], true) << "the contact's own address refused: " << r.dump();
    EXPECT_TRUE(user.Shoot("contacts-send"));
    CheckSent(sink, {"contacts-send",
                     "From the contacts",
                     {"li.lei@corp.example"},
                     "\"Li, Lei\" <li.lei@corp.example>",
                     "\"Li, Lei\" <li.lei@corp.example>"});

    Compose(display, user, "next-compose");
    display->Run("xdotool type fang");
    r = user.Step("next-offered", R"JS(
      await T.until(() => T.$('#c-to').value === 'fang', 'fang in To');
      await T.until(() => T.list().listed.length, 'a list', 3000).catch(() => {});
      return T.list();
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["listed"], Json::array({"fang <fang@corp.example>", kWangFang})) << r.dump();
    EXPECT_EQ(r["reach"], "") << r.dump();
    EXPECT_TRUE(user.Shoot("next-offered"));
}

// Two whole addresses pasted, then Enter and a click in Subject: To as
// pasted. The pointer moved onto the second option, then Enter: the option
// shown highlighted goes into To. Tab from To with its list open and a
// letter in Cc at once: Cc's list stays shown (the blur of To closes only
// To's), and Enter takes its option.
void CheckPointerAndFields(ztest::TestDisplay* display, PageUser& user) {
    StartOver(display, user);
    display->Run("printf 'ann@example.org, fang@corp.example' | xclip -selection clipboard -i "
                 ">/dev/null 2>&1; xdotool key ctrl+v");
    Json r = user.Step("pasted", R"JS(
      await T.until(() => T.$('#c-to').value.includes('fang'), 'the paste');
      return { listed: T.list().listed, ...T.center(T.$('#c-subject')) };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["listed"], Json::array()) << r.dump();
    display->Run("xdotool key Return");
    Click(display, user, r);
    display->Run("xdotool type 'Both'");
    r = user.Step("pasted-subject", R"JS(
      await T.until(() => (T.$('#c-to').value + T.$('#c-subject').value).includes('Both'), 'Both typed');
      return T.state();
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["to"], "ann@example.org, fang@corp.example") << r.dump();
    EXPECT_EQ(r["subject"], "Both") << r.dump();
    EXPECT_EQ(r["focus"], "c-subject") << r.dump();

    StartOver(display, user);
    display->Run("xdotool type j");
    r = user.Step("hover-list", R"JS(
      await T.until(() => T.list().listed.length === 2, () => 'two options: ' + JSON.stringify(T.list()));
      // An option drawn in the list's own background is not highlighted.
      T.lit = () => T.$$('#c-suggest li').filter((li) => !/^(transparent|rgba\(0, 0, 0, 0\))$/.test(getComputedStyle(li).backgroundColor)).map((li) => li.textContent);
      return T.center(T.$$('#c-suggest li')[1]);
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    display->Run("xdotool mousemove --window " + user.Window() + " " +
                 std::to_string(r["x"].get<int>()) + " " + std::to_string(r["y"].get<int>()));
    r = user.Step("hover-shown", R"JS(
      await T.until(() => T.$('#c-suggest li:hover') && T.lit().length, 'the pointer on a highlighted option');
      T.keys.length = 0;
      return T.lit();
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r, Json::array({"joann <joann@example.org>"})) << r.dump();
    EXPECT_TRUE(user.Shoot("hover-shown"));
    display->Run("xdotool key Return");
    r = user.Step("hover-enter", R"JS(
      await T.until(() => T.$('#c-to').value !== 'j', 'Enter');
      return T.state();
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["to"], "joann <joann@example.org>, ")
        << "Enter took another option than the one shown highlighted: " << r.dump();

    r = user.Step("cc-shown", "return T.center(T.$('#c-ccbcc'));");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    Click(display, user, r);
    StartOver(display, user);
    display->Run("xdotool type jo");
    r = user.Step("tab-list", R"JS(
      await T.until(() => T.list().listed.length, 'the list for jo');
      return true;
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    display->Run("xdotool key Tab type b");
    r = user.Step("tab-typed", R"JS(
      await T.until(() => T.$('#c-cc').value === 'b', 'b in Cc');
      // To's blur closes its list a moment later, on a timer.
      await T.sleep(300);
      const popup = T.$('#c-suggest');
      const cc = T.$('#c-cc').getBoundingClientRect();
      const under = Math.abs(popup.getBoundingClientRect().top - cc.bottom) <= 2;
      return { listed: popup.hidden ? [] : T.$$('li', popup).map((li) => li.textContent), under, focus: document.activeElement.id };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    ASSERT_FALSE(r["listed"].empty()) << r.dump();
    EXPECT_EQ(r["listed"][0], "bob <bob@example.org>") << r.dump();
    EXPECT_EQ(r["under"], true) << r.dump();
    EXPECT_EQ(r["focus"], "c-cc") << r.dump();
    EXPECT_TRUE(user.Shoot("tab-typed"));
    display->Run("xdotool key Return");
    r = user.Step("tab-enter", R"JS(
      await T.until(() => T.$('#c-cc').value !== 'b', 'Enter in Cc', 3000).catch(() => {});
      const value = { cc: T.$('#c-cc').value, focus: document.activeElement.id };
      T.$('#c-cc').value = '';
      return value;
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["cc"], "bob <bob@example.org>, ") << r.dump();
    EXPECT_EQ(r["focus"], "c-cc") << r.dump();
}

// A click at a point computed from the page as drawn once the list for
// the typed text has opened: on the list's first option, on To's first
// character or on a field.
struct ClickCase {
    const char* name;
    const char* typed;  // in To
    int listed;         // options then
    const char* target; // "option", "to-start", the field's selector, or "" (no click)
    const char* keys;   // xdotool key names pressed before the click, or ""
    int button;         // 1 left, 2 middle (X's selection set), 3 right
    const char* after;  // xdotool key names pressed after the click, or ""
    const char* then;   // typed after the click, or ""
    const char* to;     // then To, the field that has the focus and its
    const char* focus;  // value
    const char* value;
};

const ClickCase kClicks[] = {
    // An address one letter short of a contact's, an address's name and
    // the first letter of its host: the left click takes the contact.
    {"click-short", "bob@example.or", 1, "option", "", 1, "", "", "bob <bob@example.org>, ", "c-to",
     "bob <bob@example.org>, "},
    {"click-fragment", "joann@e", 1, "option", "", 1, "", "", "joann <joann@example.org>, ", "c-to",
     "joann <joann@example.org>, "},
    {"right-click", "j", 2, "option", "", 3, "", "", "j", "c-to", "j"},
    // A middle click on the list pastes nothing into To.
    {"middle-click", "j", 2, "option", "", 2, "", "", "j", "c-to", "j"},
    // The caret moved within the listed piece before the click: the option
    // replaces the whole piece.
    {"click-after-left", "bob@example.org, jo", 1, "option", "Left", 1, "", "",
     "bob@example.org, joann <joann@example.org>, ", "c-to",
     "bob@example.org, joann <joann@example.org>, "},
    // The caret moved to the first address, by Home or by a click in To's
    // text: the list for jo is closed, and Enter takes nothing.
    {"home-enter", "bob@example.org, jo", 1, "", "Home", 0, "Return", "", "bob@example.org, jo",
     "c-to", "bob@example.org, jo"},
    {"click-in-to-enter", "bob@example.org, jo", 1, "to-start", "", 1, "Return", "",
     "bob@example.org, jo", "c-to", "bob@example.org, jo"},
    // A partial name, then a click in Subject just under To.
    {"click-subject", "bob", 1, "#c-subject", "", 1, "", "Plans", "bob", "c-subject", "Plans"},
};
// With Cc and Bcc shown, a click in Bcc.
const ClickCase kBccClicks[] = {
    {"click-bcc", "j", 2, "#c-bcc", "", 1, "", "boss@example.net", "j", "c-bcc",
     "boss@example.net"},
};

// The case's text typed in To from empty fields, its click and typing.
Json ClickAfterTyping(ztest::TestDisplay* display, PageUser& user, const ClickCase& c) {
    const std::string name = c.name;
    Json r = user.Step(name + "-start", R"JS(
      for (const id of ['c-subject', 'c-cc', 'c-bcc']) T.$('#' + id).value = '';
      return T.center(T.$('#c-to'));
    )JS");
    if (!EMStepOk(r)) return r;
    Click(display, user, r);
    display->Run("xdotool key ctrl+a BackSpace type '" + std::string(c.typed) + "'");
    r = user.Step(name + "-typed", R"JS(
      const typed = ')JS" + std::string(c.typed) +
                                       R"JS(';
      await T.until(() => T.$('#c-to').value === typed, 'the typed text in To');
      await T.until(() => T.list().listed.length === )JS" +
                                       std::to_string(c.listed) +
                                       R"JS(, () => 'the list: ' + JSON.stringify(T.list()));
      const target = ')JS" + std::string(c.target) +
                                       R"JS(';
      const option = T.$$('#c-suggest li')[0];
      const el = !target || target === 'option' ? option : target === 'to-start' ? T.$('#c-to') : T.$(target);
      const at = T.center(el);
      // On the first character of To's text, just inside its padding.
      if (target === 'to-start') at.x = Math.round(el.getBoundingClientRect().left + parseFloat(getComputedStyle(el).paddingLeft) + 3);
      return { list: T.list(), reach: T.reach(el), ...at };
    )JS");
    if (!EMStepOk(r)) return r;
    Json drawn = r;
    if (*c.keys) display->Run("xdotool key " + std::string(c.keys));
    if (c.button == 2)
        display->Run("printf pasted@x.test | xclip -selection primary -i >/dev/null 2>&1");
    if (*c.target)
        display->Run("xdotool mousemove --window " + user.Window() + " " +
                     std::to_string(r["x"].get<int>()) + " " + std::to_string(r["y"].get<int>()) +
                     " click " + std::to_string(c.button));
    if (*c.after) display->Run("xdotool key " + std::string(c.after));
    if (*c.then) display->Run("xdotool type '" + std::string(c.then) + "'");
    r = user.Step(name, R"JS(
      const then = ')JS" + std::string(c.then) +
                            R"JS(';
      if (then) await T.until(() => T.$$('input').some((i) => i.value.includes(then)), 'the text typed after the click');
      else await T.sleep(300);
      const at = document.activeElement;
      return { to: T.$('#c-to').value, focus: at.id, value: at.value, listed: T.list().listed.length };
    )JS");
    if (EMStepOk(r)) r["drawn"] = drawn;
    return r;
}

void ExpectClick(const ClickCase& c, const Json& r) {
    const std::string where = std::string(c.name) + ": " + r.dump();
    EXPECT_EQ(r["drawn"]["list"]["reach"], "") << where;
    EXPECT_EQ(r["drawn"]["reach"], "") << "the point clicked is not what is drawn there: " << where;
    EXPECT_EQ(r["to"], std::string(c.to)) << where;
    EXPECT_EQ(r["focus"], std::string(c.focus)) << where;
    EXPECT_EQ(r["value"], std::string(c.value)) << where;
    // A right or middle click leaves the list as it was; a left one closes it.
    EXPECT_EQ(r["listed"], c.button == 2 || c.button == 3 ? c.listed : 0) << where;
}

// A left click takes the option clicked, whatever was typed; a right or
// middle one takes nothing; a click in a field the list has pushed down, Subject or
// Bcc, puts the caret there and To keeps what was typed. Then, in the same
// composer, To fixed by a click on a contact and sent: the sink has the
// message for the contact and the Bcc, the Bcc not in To.
void CheckClicksTakeWhatIsDrawn(ztest::TestDisplay* display, PageUser& user,
                                const ztest::TestServer& sink) {
    Compose(display, user, "click-compose");
    for (const ClickCase& c : kClicks) {
        Json r = ClickAfterTyping(display, user, c);
        ASSERT_TRUE(EMStepOk(r)) << c.name << ": " << r.dump();
        ExpectClick(c, r);
        EXPECT_TRUE(user.Shoot(c.name));
    }

    Json r = user.Step("click-ccbcc", "return T.center(T.$('#c-ccbcc'));");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    Click(display, user, r);
    for (const ClickCase& c : kBccClicks) {
        r = ClickAfterTyping(display, user, c);
        ASSERT_TRUE(EMStepOk(r)) << c.name << ": " << r.dump();
        ExpectClick(c, r);
        EXPECT_TRUE(user.Shoot(c.name));
    }

    // To emptied, the short address typed again and its contact clicked.
    r = user.Step("send-to", "return T.center(T.$('#c-to'));");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    Click(display, user, r);
    display->Run("xdotool key ctrl+a BackSpace type bob@example.or");
    r = user.Step("send-option", R"JS(
      await T.until(() => T.$('#c-to').value === 'bob@example.or' && T.list().listed.length, 'the list for bob@example.or');
      return T.list();
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    ASSERT_EQ(r["reach"], "") << r.dump();
    Click(display, user, r);
    r = user.Step("send-subject", R"JS(
      await T.until(() => T.$('#c-to').value !== 'bob@example.or', 'the option taken', 3000).catch(() => {});
      return T.center(T.$('#c-subject'));
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    Click(display, user, r);
    display->Run("xdotool type 'Clicked contact'");
    r = user.Step("send-filled", R"JS(
      await T.until(() => T.$('#c-subject').value === 'Clicked contact', 'the subject');
      return { to: T.$('#c-to').value, bcc: T.$('#c-bcc').value };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["to"], "bob <bob@example.org>, ") << r.dump();
    EXPECT_EQ(r["bcc"], "boss@example.net") << r.dump();
    r = Send(display, user, "send-clicked");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    ASSERT_EQ(r["closed"], true) << r.dump();
    Json mail = SentMail(sink, "Clicked contact");
    ASSERT_TRUE(mail.is_object()) << "not in the sink";
    EXPECT_EQ(mail["rcptTos"], Json::array({"bob@example.org", "boss@example.net"})) << mail.dump();
    EXPECT_EQ(mail["decoded"], "bob <bob@example.org>") << mail.dump();
    EXPECT_EQ(mail["addresses"], Json::array({"bob@example.org"})) << mail.dump();
}

// The list at 640x480 opens under the field, where a click reaches it.
void CheckSmallWindow(ztest::TestDisplay* display, PageUser& user, InputMethod& method) {
    ASSERT_TRUE(method.Use("xkb:us::eng")) << "the keyboard engine: " << method.Engine();
    Compose(display, user, "small-compose");
    display->Run("xdotool windowsize " + user.Window() + " 640 480");
    Json r = user.Step("small-size", R"JS(
      await T.until(() => innerWidth <= 640, () => 'the window at 640x480: ' + innerWidth + 'x' + innerHeight);
      await new Promise((laid) => requestAnimationFrame(() => requestAnimationFrame(laid)));
      return T.center(T.$('#c-to'));
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    Click(display, user, r);
    ClearTo(display, user);
    display->Run("xdotool type j");
    r = user.Step("small-list", R"JS(
      await T.until(() => T.list().listed.length, 'a list', 3000).catch(() => {});
      return T.list();
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_FALSE(r["listed"].empty()) << r.dump();
    EXPECT_EQ(r["reach"], "") << r.dump();
    EXPECT_TRUE(user.Shoot("small-list"));
}

// wangfang through the pinyin engine: nothing listed while it composes;
// its first candidate committed with space lists the contact under the
// field, and a click there takes it.
void CheckPinyin(ztest::TestDisplay* display, PageUser& user, InputMethod& method) {
    Json r = user.Step("to-center", "return T.center(T.$('#c-to'));");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    Click(display, user, r);
    ClearTo(display, user);
    ASSERT_TRUE(method.Use("libpinyin")) << "the pinyin engine: " << method.Engine();
    display->Run("xdotool type wangfang");
    r = user.Step("composing", R"JS(
      await T.until(() => T.composing && T.$('#c-to').value === '王芳', 'the method composing 王芳');
      return T.list();
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["listed"], Json::array()) << "the unfinished text was searched: " << r.dump();
    EXPECT_TRUE(user.Shoot("composing"));
    display->Run("xdotool key space");
    r = user.Step("committed", R"JS(
      await T.until(() => !T.composing, 'the commit');
      await T.until(() => T.list().listed.length, 'a list', 3000).catch(() => {});
      return { value: T.$('#c-to').value, ...T.list() };
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
    EXPECT_EQ(r["value"], "王芳") << r.dump();
    EXPECT_EQ(r["listed"], Json::array({kWangFang})) << r.dump();
    ASSERT_EQ(r["reach"], "") << r.dump();
    EXPECT_TRUE(user.Shoot("committed"));
    Click(display, user, r);
    r = user.Step("taken", R"JS(
      await T.until(() => T.$('#c-to').value !== '王芳', 'the option taken');
      return T.state();
    )JS");
    ASSERT_TRUE(EMStepOk(r)) << r.dump();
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
              const people = [['王芳', 'wang.fang@corp.example'], ['bob', 'bob@example.org'], ['jimbob', 'jimbob@example.org'], ['joann', 'joann@example.org'], ['root', 'root@localhost.localdomain'], ['Li, Lei', 'li.lei@corp.example']];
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
            ASSERT_TRUE(EMStepOk(r)) << r.dump();
            Click(display, page, r);
            CheckKeysAndPaste(display, page);
            CheckWhatIsTypedStays(display, page);
            CheckPointerAndFields(display, page);
            CheckClicksTakeWhatIsDrawn(display, page, sink);
            CheckSends(display, page, sink);
            CheckPinyin(display, page, method);
            CheckSmallWindow(display, page, method);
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
