// The page as a new user uses it, in the program's own loop on the real web
// engine under the test display, against the mail farm: add an account,
// test it, save it and sync, open a message with an attachment and save the
// attachment, reply with an attachment from the file picker, send; the
// reply is then in the farm's sink, in the server's Sent and in the page's
// Sent; move, delete, search, switch the language; in English, a native
// error read in English, more new mail than one sync fetches brought in
// whole, the protocol inspector closed with Escape (a real key); and close
// the window with the page's own close button (a real click). The page is driven
// through the web engine's script evaluation, as a user's clicks and
// typing on its controls; each step's screenshot is kept in
// test-output/ostrel-page-farm/ and checked not to be a plain fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "EMDemoValues.h"
#include "EMPageSteps.h"
#include "EMShellRun.h"
#include "EMShellState.h"
#include "ZFileDialogs.h"
#include "ZPath.h"
#include "ZTestAiosmtpd.h"
#include "ZTestDisplay.h"
#include "ZTestDovecot.h"
#include "ZTestMailFarm.h"
#include "ZTestSessionBus.h"
#include "ZTestSupport.h"
#include "ZTestTempFolder.h"
#include "ZWebReply.h"
#include "ZWebShellWin.h"

namespace {

using Json = nlohmann::json;

std::string g_pickedFile; // what the file picker "chooses"

ZString PickPreparedFile(const ZFileDialogRequest&, void*) {
    return ZString::FromCString(g_pickedFile.c_str());
}

// Helpers the step scripts share, beside waiting and finding: typing into
// a control as input and change events, finding rows and buttons.
const char kPageHelpers[] = R"JS(
Object.assign(T, {
  type(el, text) {
    el.focus();
    el.value = text;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  },
  pick(el, value) {
    el.value = String(value);
    el.dispatchEvent(new Event('change', { bubbles: true }));
  },
  button(label, root = document) {
    return T.$$('button', root).find((b) => b.textContent.trim() === label && b.offsetParent !== null);
  },
  errors: () => T.$$('.error-slot').filter((e) => !e.hidden && e.textContent).map((e) => e.textContent),
  row: (subject) => T.$$('#message-list li.msg').find((li) => li.querySelector('.msg-subject').textContent.includes(subject)),
  subjects: () => T.$$('#message-list .msg-subject').map((e) => e.textContent),
  idle: () => !window.ostrel.sync.busy && !T.$('#list-pane button[aria-busy]'),
  state: () => T.errors(),
});
return true;
)JS";

// The user at the page, with this test's helpers and screenshot folder.
class PageUser : public EMPageUser {
public:
    explicit PageUser(ztest::TestDisplay* display)
        : EMPageUser(display, "ostrel-page-farm", kPageHelpers) {}
};

const char kAttachmentText[] = "Quarterly plan: ship the page.\n";

std::string MessageWithAttachment() {
    return "From: Bob <bob@mail.test>\r\n"
           "To: Alice <alice@mail.test>\r\n"
           "Subject: Farm plan\r\n"
           "Message-ID: <farm-plan@mail.test>\r\n"
           "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe plan is attached.\r\n"
           "--b1\r\nContent-Type: text/plain; name=\"plan.txt\"\r\n"
           "Content-Disposition: attachment; filename=\"plan.txt\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n"
           "UXVhcnRlcmx5IHBsYW46IHNoaXAgdGhlIHBhZ2UuCg==\r\n"
           "--b1--\r\n";
}

// New mail for alice through the farm's IMAP server (python's imaplib):
// "Batch 1" ... from Carol; stdin holds the port, the CA file and the count.
const char kAppendBatch[] = R"PY(
import imaplib, ssl, sys
port, ca, count = sys.stdin.read().split()
imap = imaplib.IMAP4_SSL('127.0.0.1', int(port), ssl_context=ssl.create_default_context(cafile=ca))
imap.login('alice', 's3cret')
for n in range(1, int(count) + 1):
    message = 'From: Carol <carol@mail.test>\r\nTo: Alice <alice@mail.test>\r\n' \
        'Subject: Batch %d\r\nMessage-ID: <batch-%d@mail.test>\r\n\r\nItem %d.\r\n' % (n, n, n)
    imap.append('INBOX', None, None, message.encode())
imap.logout()
)PY";

// The user adds the farm's alice: the address fills the servers from the
// detected provider; the user points them at the farm and tests.
std::string AddAccountScript(const ztest::MailFarmInfo& farm) {
    return R"JS(
          T.$('#open-accounts').click();
          const add = await T.until(() => T.button(ostrel.t('添加账号'), T.$('dialog[open]')), 'accounts dialog');
          add.click();
          const form = await T.until(() => T.$('dialog[open] form.account-form'), 'account form');
          T.type(form.elements.email, 'alice@mail.test');
          await T.until(() => form.elements.recvHost.value, 'provider detection');
          T.type(form.elements.displayName, 'Alice Farm');
          T.type(form.elements.passwordOrToken, 's3cret');
          T.type(form.elements.username, 'alice');
          T.pick(form.elements.recvProto, 0);
          T.type(form.elements.recvHost, '127.0.0.1');
          T.pick(form.elements.recvSecurity, 0);
          T.type(form.elements.recvPort, ')JS" +
           std::to_string(farm.Port("main.imaps")) + R"JS(');
          T.type(form.elements.smtpHost, '127.0.0.1');
          T.pick(form.elements.smtpSecurity, 1);
          T.type(form.elements.smtpPort, ')JS" +
           std::to_string(farm.Port("smtp")) +
           R"JS(');
          T.pick(form.elements.saslMech, 0);
          T.$('dialog[open] [data-action=test]').click();
          const result = await T.until(() => T.$('dialog[open] .test-result[data-ok]'), 'the connection test');
          return { ok: result.dataset.ok, text: result.textContent };
        )JS";
}

// Every step of the scenario, on its own thread while the program's loop
// runs on the test's.
void PlayTheUser(ztest::TestDisplay* display, const ztest::MailFarmInfo& farm,
                 const std::string& home) {
    PageUser user(display);
    ASSERT_TRUE(user.WaitReady(90000)) << "the page never came up";
    auto ok = [](const Json& r) { return !(r.is_object() && r.contains("error")); };
    Json r = user.Step("inbox", "return await T.until(() => T.subjects().length > 0 && T.idle() && "
                                "T.subjects(), 'the first inbox');");
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("inbox"));

    // Add an account: the address fills the servers from the detected
    // provider; the user points them at the farm and tests.
    r = user.Step("account", AddAccountScript(farm));
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_EQ(r["ok"], "true") << r.dump();
    EXPECT_TRUE(user.Shoot("account-tested"));

    // Save and sync: the farm's message arrives in the new account's inbox.
    r = user.Step("save-sync", R"JS(
      T.$('dialog[open] [data-action=save]').click();
      await T.until(() => !T.$('dialog[open]'), 'the dialog closes');
      const account = await T.until(() => ostrel.store.state.boot.accounts.find((a) => a.email === 'alice@mail.test'), 'the saved account');
      T.$('[data-nav="account:' + account.id + '"]').click();
      await T.until(() => T.idle() && T.row('Farm plan'), 'the synced message');
      return { id: account.id, subjects: T.subjects(), status: T.$('#status').textContent };
    )JS");
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("synced"));

    // Open it and save its attachment.
    r = user.Step("open-save", R"JS(
      T.row('Farm plan').click();
      await T.until(() => T.$('#reader article.message') && T.$('#reader .subject').textContent === 'Farm plan', 'the reader');
      const item = await T.until(() => T.$('#reader .attachment'), 'the attachment');
      item.querySelector('[data-action=save]').click();
      await T.until(() => !T.$('#status-reveal').hidden, 'the saved file');
      return { name: item.querySelector('.attach-name').textContent, status: T.$('#status').textContent };
    )JS");
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_EQ(r["name"], "plan.txt");
    std::string status = r["status"];
    std::string saved = status.substr(status.find('/'));
    std::string content;
    EXPECT_TRUE(ztest::ReadFile(saved, &content)) << status;
    EXPECT_EQ(content, kAttachmentText);
    EXPECT_NE(saved.find(home), std::string::npos) << saved;
    EXPECT_TRUE(user.Shoot("attachment-saved"));

    // Export it: a copy in the export folder, not the message's own file;
    // the user tidies the copy away and the message still opens.
    r = user.Step("export", R"JS(
      T.$('#status').textContent = '';
      T.$('#reader [data-action=export]').click();
      await T.until(() => /\.eml$/.test(T.$('#status').textContent) && !T.$('#status-reveal').hidden, 'the export');
      return { status: T.$('#status').textContent, id: ostrel.store.state.detail.id };
    )JS");
    ASSERT_TRUE(ok(r)) << r.dump();
    status = r["status"];
    std::string exported = status.substr(status.find('/'));
    std::string name = r["id"].get<std::string>() + ".eml", root = home + "/BrenlowMail";
    std::string own = root + "/eml/" + name;
    EXPECT_EQ(exported, root + "/exports/" + name);
    std::string copy, original;
    EXPECT_TRUE(ztest::ReadFile(exported, &copy)) << status;
    EXPECT_TRUE(ztest::ReadFile(own, &original)) << own;
    EXPECT_EQ(copy, original);
    EXPECT_NE(copy.find("Subject: Farm plan"), std::string::npos);
    EXPECT_EQ(unlink(exported.c_str()), 0) << exported;
    EXPECT_TRUE(ztest::FileExists(own));
    r = user.Step("export-tidied", R"JS(
      ostrel.actions.openMessage(ostrel.store.state.detail.id);
      await T.until(() => T.$('#reader .attachment') && T.$('#reader .subject').textContent === 'Farm plan', 'the message after its export is gone');
      return T.$('#reader .subject').textContent;
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();

    // Reply with an attachment from the file picker, and send.
    r = user.Step("reply", R"JS(
      T.$('#reader [data-action=reply]').click();
      const body = await T.until(() => !T.$('#composer').hidden && T.$('#c-body'), 'the composer');
      T.type(body, 'Thanks, the notes are attached.' + body.value);
      T.$('#c-attach').click();
      await T.until(() => T.$('#c-attachments li'), 'the picked file');
      const fields = { to: T.$('#c-to').value, subject: T.$('#c-subject').value };
      T.$('#c-send').click();
      await T.until(() => T.$('#composer').hidden, 'the send');
      return { ...fields, status: T.$('#status').textContent };
    )JS",
                  40000);
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_NE(r["to"].get<std::string>().find("bob@mail.test"), std::string::npos) << r.dump();
    EXPECT_EQ(r["subject"], "Re: Farm plan");
    EXPECT_TRUE(user.Shoot("replied"));

    // The reply reached the sink, with the picked file, and the server's
    // Sent; the page lists it in Sent.
    bool delivered = false;
    for (const ztest::SmtpDelivery& d : ztest::AiosmtpdDeliveries(farm.Get("smtp.dir"))) {
        if (d.message.find("Subject: Re: Farm plan") == std::string::npos) continue;
        delivered = true;
        EXPECT_NE(d.message.find("notes.txt"), std::string::npos);
        EXPECT_EQ(d.rcptTos.size(), 1u);
    }
    EXPECT_TRUE(delivered);
    int code = -1;
    std::string sent = ztest::Doveadm(
        farm.Get("main.conf"), "search -u alice mailbox Sent subject \"Re: Farm plan\"", "", &code);
    EXPECT_EQ(code, 0) << sent;
    EXPECT_FALSE(sent.empty()) << "not in the server's Sent";
    r = user.Step("sent", R"JS(
      T.$('[data-nav="folder:SENT"]').click();
      await T.until(() => T.idle() && T.row('Re: Farm plan'), 'the reply in Sent');
      return T.subjects();
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("sent"));

    // Move the original to the archive, then delete it from there.
    r = user.Step("move", R"JS(
      T.$('[data-nav="unified"]').click();
      const row = await T.until(() => T.idle() && T.row('Farm plan'), 'the original');
      row.click();
      T.$('#act-move').click();
      (await T.until(() => T.$('dialog[open] [data-folder=ARCHIVE]'), 'the folder list')).click();
      await T.until(() => T.idle() && !T.row('Farm plan'), 'the original leaves the inbox');
      T.$('[data-nav="folder:ARCHIVE"]').click();
      await T.until(() => T.idle() && T.row('Farm plan'), 'the original in the archive');
      return T.subjects();
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("moved"));
    r = user.Step("delete", R"JS(
      T.row('Farm plan').click();
      T.$('#act-delete').click();
      await T.until(() => T.idle() && !T.row('Farm plan'), 'the original leaves the archive');
      T.$('[data-nav="folder:TRASH"]').click();
      await T.until(() => T.idle() && T.row('Farm plan'), 'the original in the trash');
      return T.subjects();
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("deleted"));

    // An organiser record: a contact added through its form, then deleted
    // after the question.
    r = user.Step("contact", R"JS(
      const top = () => T.$$('dialog[open]').pop();
      const row = () => T.$$('[data-contact]', top()).find((e) => e.textContent.includes('Erin Farm'));
      T.$('[data-nav="tool:contacts"]').click();
      await T.until(() => top() && T.$('.record-list', top()), 'the contacts');
      T.$('.dialog-buttons button.primary', top()).click();
      const form = await T.until(() => T.$('form.record-form', top()), 'the contact form');
      T.type(form.elements.name, 'Erin Farm');
      T.type(form.elements.email, 'erin@farm.test');
      T.$('.dialog-buttons button.primary', top()).click();
      await T.until(() => !T.$('form.record-form') && row(), 'the contact in the list');
      const saved = T.$$('[data-contact]', top()).length;
      T.$('button.danger', row()).click();
      await T.until(() => T.$('.dialog-buttons button.danger', top()), 'the question');
      T.$('.dialog-buttons button.danger', top()).click();
      await T.until(() => !row(), 'the contact leaves the list');
      T.$('.dialog-close', top()).click();
      await T.until(() => !T.$('dialog[open]'), 'the contacts close');
      return { saved };
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();

    // Search all mail.
    r = user.Step("search", R"JS(
      T.$('[data-nav="smart:ALL_MAIL"]').click();
      await T.until(() => T.idle() && T.subjects().length > 2, 'all mail');
      T.type(T.$('#search'), 'Farm plan');
      T.$('#search').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      await T.until(() => T.idle() && T.subjects().length === 2 && T.subjects().every((s) => s.includes('Farm plan')), 'the search');
      return T.subjects();
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("searched"));

    // Switch the language in the settings, to Chinese and back.
    for (const char* lang : {"zh", "en"}) {
        std::string want = std::string(lang) == "zh" ? "收取全部" : "Sync All";
        r = user.Step(std::string("language-") + lang, R"JS(
          const lang = ')JS" + std::string(lang) +
                                                           R"JS(';
          T.$('#open-settings').click();
          T.pick(await T.until(() => T.$('dialog[open] #set-lang'), 'the settings'), lang);
          const want = lang === 'zh' ? '收取全部' : 'Sync All';
          await T.until(() => T.$('#sync-all').textContent === want, 'the language ' + lang);
          // The settings open again in the new language.
          await T.until(() => T.$('dialog[open] #set-lang') && T.$('dialog[open] #set-lang').value === lang, 'the settings again');
          T.$('dialog[open] .dialog-close').click();
          await T.until(() => !T.$('dialog[open]'), 'the settings close');
          return { sync: T.$('#sync-all').textContent, title: T.$('#list-title').textContent };
        )JS");
        EXPECT_TRUE(ok(r)) << r.dump();
        if (ok(r)) {
            EXPECT_EQ(r["sync"], want) << r.dump();
        }
        EXPECT_TRUE(user.Shoot(std::string("language-") + lang));
    }

    // The English page: a native error reads in English, with the form's
    // own name for the checkbox it may ask for; nothing of it is Chinese.
    r = user.Step("native-error", R"JS(
      const top = () => T.$$('dialog[open]').pop();
      T.$('#open-accounts').click();
      const account = ostrel.store.state.boot.accounts.find((a) => a.email === 'alice@mail.test');
      const row = await T.until(() => T.$('[data-account="' + account.id + '"]', top()), 'the accounts');
      T.$('button', row).click();
      const form = await T.until(() => T.$('form.account-form', top()), 'the account form');
      T.type(form.elements.passwordOrToken, 'not-the-password');
      T.$('[data-action=test]', top()).click();
      const result = await T.until(() => T.$('.test-result[data-ok]', top()), 'the failed test');
      const error = T.$('.test-error', result);
      return { ok: result.dataset.ok, failure: error ? error.textContent : '', text: result.textContent };
    )JS");
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_EQ(r["ok"], "false") << r.dump();
    // The native "IMAP 登录失败 (%s)，请检查邮箱密码或客户端授权码" with the
    // server's words carried over, and no Chinese character left.
    std::string failure = r["failure"];
    EXPECT_EQ(failure.rfind("IMAP login failed (", 0), 0u) << r.dump();
    EXPECT_NE(failure.find("check the password"), std::string::npos) << r.dump();
    std::string shown = r["text"];
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                             [](unsigned char c) { return c >= 0xE4 && c <= 0xE9; }))
        << "a Chinese character in " << shown;
    EXPECT_TRUE(user.Shoot("native-error-english"));
    r = user.Step("native-error-close", R"JS(
      T.button(ostrel.t('取消'), T.$$('dialog[open]').pop()).click();
      T.$('dialog[open] .dialog-close').click();
      await T.until(() => !T.$('dialog[open]'), 'the dialogs close');
      return true;
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();

    // More new mail than one sync fetches: the page asks again until all
    // of it is in, saying how far it is.
    const int kMany = 64;
    std::string appended = ztest::RunPython(kAppendBatch,
                                            std::to_string(farm.Port("main.imaps")) + " " +
                                                farm.Get("ca") + " " + std::to_string(kMany),
                                            &code);
    ASSERT_EQ(code, 0) << appended;
    r = user.Step("sync-many", R"JS(
      const account = ostrel.store.state.boot.accounts.find((a) => a.email === 'alice@mail.test');
      const before = account.inboxTotal;
      const seen = new Set();
      const job = T.$('#job');
      const watch = setInterval(() => job.hidden || seen.add(job.textContent), 20);
      T.$('#open-accounts').click();
      const row = await T.until(() => T.$('dialog[open] [data-account="' + account.id + '"]'), 'the accounts');
      T.$('[data-action=sync]', row).click();
      await T.until(() => seen.size && T.idle(), 'the sync', 60000);
      clearInterval(watch);
      T.$('dialog[open] .dialog-close').click();
      const after = ostrel.store.state.boot.accounts.find((a) => a.id === account.id).inboxTotal;
      return { fetched: after - before, progress: [...seen], status: T.$('#status').textContent };
    )JS",
                  70000);
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_EQ(r["fetched"], kMany) << r.dump();
    bool counted = false;
    for (const Json& text : r["progress"])
        counted = counted || text.get<std::string>().find("50 of 64 fetched") != std::string::npos;
    EXPECT_TRUE(counted) << r.dump();
    EXPECT_NE(r["status"].get<std::string>().find("64 new messages"), std::string::npos)
        << r.dump();
    EXPECT_TRUE(user.Shoot("synced-many"));

    // The sender the sync brought is offered at once in the address field;
    // Enter while an input method composes is the method's; typing on
    // leaves no option pointed at for screen readers.
    r = user.Step("completion", R"JS(
      ostrel.actions.compose();
      const to = await T.until(() => !T.$('#composer').hidden && T.$('#c-to'), 'the composer');
      const typed = (text) => {
        to.focus();
        to.value = text;
        to.setSelectionRange(text.length, text.length);
        to.dispatchEvent(new Event('input', { bubbles: true }));
      };
      const key = (init) => to.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
      typed('caro');
      const option = await T.until(() => !T.$('#c-suggest').hidden && T.$('#c-suggest li'), 'a suggestion');
      const suggested = option.textContent;
      key({ key: 'Enter', isComposing: true });
      const afterIme = to.value;
      key({ key: 'ArrowDown' });
      const picked = to.getAttribute('aria-activedescendant');
      typed('carol');
      const after = to.getAttribute('aria-activedescendant');
      typed('');
      T.$('#c-discard').click();
      await T.until(() => T.$('#composer').hidden || T.$('dialog[open] button.danger'), 'the discard');
      if (!T.$('#composer').hidden) T.$('dialog[open] button.danger').click();
      await T.until(() => T.$('#composer').hidden, 'the composer closes');
      return { suggested, afterIme, picked, after };
    )JS");
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_NE(r["suggested"].get<std::string>().find("carol@mail.test"), std::string::npos)
        << r.dump();
    EXPECT_EQ(r["afterIme"], "caro") << r.dump();
    EXPECT_EQ(r["picked"], "sugg-0") << r.dump();
    EXPECT_TRUE(r["after"].is_null()) << r.dump();

    // Escape closes the protocol inspector with the focus on one of its
    // buttons: a real key press.
    r = user.Step("inspector", R"JS(
      T.$('[data-nav="tool:diagnostics"]').click();
      const select = await T.until(() => T.$('dialog[open] .dialog-buttons button'), 'the inspector');
      select.focus();
      const box = T.$('dialog[open] .dialog-title').getBoundingClientRect();
      return { x: Math.round(box.left + 4), y: Math.round(box.top + box.height / 2), focus: document.activeElement === select };
    )JS");
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("inspector"));
    display->Run("xdotool mousemove --window " + user.Window() + " " +
                 std::to_string(r["x"].get<int>()) + " " + std::to_string(r["y"].get<int>()) +
                 " key Escape");
    r = user.Step("inspector-closed", R"JS(
      await T.until(() => !T.$('dialog[open]'), 'the inspector closes', 5000);
      return true;
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();

    // Close the window with the page's close button: a real click.
    r = user.Step("close-button", R"JS(
      const box = T.$('#win-close').getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    )JS");
    ASSERT_TRUE(ok(r)) << r.dump();
    display->Run("xdotool mousemove --window " + user.Window() + " " +
                 std::to_string(r["x"].get<int>()) + " " + std::to_string(r["y"].get<int>()) +
                 " click 1");
}

// A message with three attachments, and an invitation nobody answered.
std::string MessageWithThreeFiles() {
    std::string out = "From: Bob <bob@mail.test>\r\n"
                      "To: Alice <alice@mail.test>\r\n"
                      "Subject: Three files\r\n"
                      "Message-ID: <three-files@mail.test>\r\n"
                      "Date: Tue, 15 Dec 2026 11:00:00 +0000\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"b3\"\r\n\r\n"
                      "--b3\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAll three.\r\n";
    for (const char* name : {"one.txt", "two.csv", "three.log"}) {
        out += std::string("--b3\r\nContent-Type: text/plain; name=\"") + name +
               "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\nfile " +
               name + "\r\n";
    }
    return out + "--b3--\r\n";
}

std::string FreshInvitation() {
    return "From: Carol <carol@mail.test>\r\n"
           "To: Alice <alice@mail.test>\r\n"
           "Subject: Design review\r\n"
           "Message-ID: <design-review@mail.test>\r\n"
           "Date: Tue, 15 Dec 2026 12:00:00 +0000\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"b4\"\r\n\r\n"
           "--b4\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlease come.\r\n"
           "--b4\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n"
           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
           "UID:design-review-1@mail.test\r\nSUMMARY:Design review\r\n"
           "DTSTART:20261220T090000Z\r\nDTEND:20261220T100000Z\r\n"
           "ORGANIZER:mailto:carol@mail.test\r\n"
           "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice@mail.test\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n"
           "--b4--\r\n";
}

// The sink's message with this subject as python reads it: its text parts
// decoded and joined, and its attachments' names; null when none came.
Json SentMail(const ztest::MailFarmInfo& farm, const std::string& subject) {
    for (const ztest::SmtpDelivery& d : ztest::AiosmtpdDeliveries(farm.Get("smtp.dir"))) {
        int code = -1;
        std::string out = ztest::RunPython(R"PY(
import sys, json, email
from email import policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
texts, files = [], []
for part in m.walk():
    if part.is_multipart():
        continue
    if part.get_filename():
        files.append(part.get_filename())
    elif part.get_content_maintype() == 'text':
        texts.append(part.get_content())
print(json.dumps({'subject': str(m['subject']), 'text': '\n'.join(texts), 'files': files}))
)PY",
                                           d.message, &code);
        Json mail = Json::parse(out, nullptr, false);
        if (code == 0 && !mail.is_discarded() && mail["subject"] == subject) return mail;
    }
    return nullptr;
}

// Whether a sent text carries the demo workspace's person anywhere.
bool SignedByTheDemo(const Json& mail) {
    std::string text = mail.is_object() ? mail["text"].get<std::string>() : "";
    return text.find("林澈") != std::string::npos || text.find(kEMDemoSender) != std::string::npos;
}

// A new user's first hour with the composer, the reader and the list:
// a new message from the unified inbox sent from the user's account and a
// quick reply, signed only as the user chose; a demo account's send that
// says it stayed in the demo workspace; typed text kept through a star, a
// sync and a refresh; an invitation that claims no answer, then answered
// and found in the calendar; a forward with its attachments and a draft
// reopened and sent.
void PlayTheWriter(ztest::TestDisplay* display, const ztest::MailFarmInfo& farm) {
    PageUser user(display);
    ASSERT_TRUE(user.WaitReady(90000)) << "the page never came up";
    auto ok = [](const Json& r) { return !(r.is_object() && r.contains("error")); };
    Json r = user.Step("w-inbox", "return await T.until(() => T.subjects().length > 0 && T.idle() "
                                  "&& T.subjects(), 'the first inbox');");
    ASSERT_TRUE(ok(r)) << r.dump();
    r = user.Step("w-account", AddAccountScript(farm));
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_EQ(r["ok"], "true") << r.dump();
    r = user.Step("w-sync", R"JS(
      T.$('dialog[open] [data-action=save]').click();
      await T.until(() => !T.$('dialog[open]'), 'the dialog closes');
      const account = await T.until(() => ostrel.store.state.boot.accounts.find((a) => a.email === 'alice@mail.test'), 'the saved account');
      T.$('[data-nav="account:' + account.id + '"]').click();
      await T.until(() => T.idle() && T.row('Three files') && T.row('Design review'), 'the synced messages');
      return T.subjects();
    )JS");
    ASSERT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("w-synced"));

    // A new message from the unified inbox, beside the demo's accounts:
    // sent from the user's account, with no signature the user did not
    // choose.
    r = user.Step("w-new", R"JS(
      T.$('[data-nav="unified"]').click();
      await T.until(() => T.idle() && T.row('Design review'), 'the unified inbox');
      T.$('.compose-button').click();
      await T.until(() => !T.$('#composer').hidden && T.$('#c-signature').options.length > 1, 'the composer and its signatures');
      const chosen = T.$('#c-signature').value;
      const preview = T.$('#c-sig-preview');
      const from = ostrel.store.state.boot.accounts.find((a) => a.id === T.$('#c-from').value);
      T.type(T.$('#c-to'), 'bob@mail.test');
      T.type(T.$('#c-subject'), 'Signed by me');
      T.type(T.$('#c-body'), 'Only my words.');
      const shown = { chosen, preview: preview ? !preview.hidden : null, from: from ? from.email : '' };
      return shown;
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_EQ(r["chosen"], "") << "a demo signature was chosen for the user: " << r.dump();
    EXPECT_EQ(r["from"], "alice@mail.test") << "not sent from the user's account: " << r.dump();
    EXPECT_TRUE(user.Shoot("w-new-message"));
    r = user.Step("w-new-send", R"JS(
      T.$('#c-send').click();
      await T.until(() => T.$('#composer').hidden, 'the send');
      return true;
    )JS",
                  40000);
    EXPECT_TRUE(ok(r)) << r.dump();
    Json mail = SentMail(farm, "Signed by me");
    ASSERT_TRUE(mail.is_object()) << "not in the sink";
    EXPECT_FALSE(SignedByTheDemo(mail)) << mail.dump();

    // A send from a demo account stays in the demo workspace and says so.
    r = user.Step("w-demo-send", R"JS(
      T.$('.compose-button').click();
      await T.until(() => !T.$('#composer').hidden, 'the composer');
      T.pick(T.$('#c-from'), 'acc-work');
      T.type(T.$('#c-to'), 'zed@mail.test');
      T.type(T.$('#c-subject'), 'Demo only');
      T.type(T.$('#c-body'), 'Kept here.');
      T.$('#c-send').click();
      await T.until(() => T.$('#composer').hidden, 'the send');
      const kept = ostrel.t('邮件留在了演示工作区：演示账号不向外发送，收件人不会收到');
      return { status: T.$('#status').textContent, kept };
    )JS",
                  40000);
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_EQ(r["status"], r["kept"]) << r.dump();
    EXPECT_TRUE(SentMail(farm, "Demo only").is_null()) << "a demo send reached the sink";

    // A quick reply, typed while the message is starred, the mail synced
    // and the list refreshed; sent with no demo signature.
    r = user.Step("w-typed", R"JS(
      T.row('Three files').click();
      await T.until(() => T.$('#reader .subject') && T.$('#reader .subject').textContent === 'Three files', 'the reader');
      T.type(T.$('#quick-reply'), 'My quick answer');
      const kept = {};
      T.$('#reader [data-action=star]').click();
      await T.until(() => T.$('#reader [data-action=star]').textContent === ostrel.t('取消星标') && T.idle(), 'the star');
      kept.star = T.$('#quick-reply').value;
      T.$('#sync-all').click();
      await T.sleep(200);
      await T.until(() => T.idle() && !T.$('#sync-all').disabled, 'the sync');
      kept.sync = T.$('#quick-reply').value;
      T.$('#act-refresh').click();
      await T.sleep(200);
      await T.until(() => T.idle(), 'the refresh');
      kept.refresh = T.$('#quick-reply').value;
      return kept;
    )JS",
                  60000);
    EXPECT_TRUE(ok(r)) << r.dump();
    for (const char* when : {"star", "sync", "refresh"})
        EXPECT_EQ(r[when], "My quick answer") << "after the " << when << ": " << r.dump();
    EXPECT_TRUE(user.Shoot("w-typed-kept"));
    r = user.Step("w-quick-send", R"JS(
      if (!T.$('#quick-reply').value) T.type(T.$('#quick-reply'), 'My quick answer');
      T.$('#reader [data-action=quickReply]').click();
      await T.until(() => T.$('#quick-reply').value === '' && T.idle(), 'the quick reply sent');
      return true;
    )JS",
                  40000);
    EXPECT_TRUE(ok(r)) << r.dump();
    mail = SentMail(farm, "Re: Three files");
    ASSERT_TRUE(mail.is_object()) << "the quick reply is not in the sink";
    EXPECT_NE(mail["text"].get<std::string>().find("My quick answer"), std::string::npos);
    EXPECT_FALSE(SignedByTheDemo(mail)) << mail.dump();

    // The invitation nobody answered claims no answer.
    r = user.Step("w-invitation", R"JS(
      T.row('Design review').click();
      const card = await T.until(() => T.$('#reader .invite'), 'the invitation');
      await T.sleep(500);
      return {
        pressed: T.$$('button[aria-pressed=true]', card).map((b) => b.dataset.rsvp),
        state: T.$('.invite-state', card).textContent,
      };
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_EQ(r["pressed"], Json::array()) << r.dump();
    EXPECT_EQ(r["state"].get<std::string>().find("Accepted"), std::string::npos) << r.dump();
    EXPECT_TRUE(user.Shoot("w-invitation"));

    // Answered, it is in the calendar with the answer, and the card says
    // the organiser is not told.
    r = user.Step("w-invitation-answer", R"JS(
      const card = T.$('#reader .invite');
      T.$('button[data-rsvp=ACCEPTED]', card).click();
      await T.until(() => T.$('#reader .invite-state').dataset.rsvp === 'ACCEPTED', 'the answer');
      const answered = { state: T.$('#reader .invite-state').textContent, note: T.$('#reader .invite-note').textContent, errors: T.errors() };
      T.$('[data-nav="tool:calendar"]').click();
      const row = () => T.$$('dialog[open] [data-event]').find((e) => e.textContent.includes('Design review'));
      await T.until(row, 'the event in the calendar');
      answered.event = row().textContent;
      answered.accepted = ostrel.t('已接受');
      answered.notTold = ostrel.t('你的答复只记录在本机，组织者不会收到通知');
      T.$('dialog[open] .dialog-close').click();
      await T.until(() => !T.$('dialog[open]'), 'the calendar closes');
      return answered;
    )JS");
    EXPECT_TRUE(ok(r)) << r.dump();
    if (ok(r)) {
        EXPECT_EQ(r["errors"], Json::array()) << r.dump();
        EXPECT_EQ(r["note"], r["notTold"]) << r.dump();
        EXPECT_NE(r["event"].get<std::string>().find(r["accepted"].get<std::string>()),
                  std::string::npos)
            << r.dump();
    }
    EXPECT_TRUE(user.Shoot("w-invitation-answered"));

    // A forward carries the three attachments.
    r = user.Step("w-forward", R"JS(
      T.row('Three files').click();
      await T.until(() => T.$('#reader .subject') && T.$('#reader .subject').textContent === 'Three files', 'the reader');
      T.$('#reader [data-action=forward]').click();
      await T.until(() => !T.$('#composer').hidden && T.$$('#c-attachments li').length === 3, 'the carried attachments');
      T.type(T.$('#c-to'), 'dave@mail.test');
      const names = T.$$('#c-attachments .attach-name').map((e) => e.textContent);
      T.$('#c-send').click();
      await T.until(() => T.$('#composer').hidden, 'the send');
      return names;
    )JS",
                  40000);
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("w-forwarded"));
    mail = SentMail(farm, "Fwd: Three files");
    ASSERT_TRUE(mail.is_object()) << "the forward is not in the sink";
    EXPECT_EQ(mail["files"], Json::array({"one.txt", "two.csv", "three.log"})) << mail.dump();

    // A draft saved with an attachment, reopened from Drafts by a click,
    // finished and sent; it leaves Drafts.
    r = user.Step("w-draft", R"JS(
      T.$('.compose-button').click();
      await T.until(() => !T.$('#composer').hidden, 'the composer');
      T.type(T.$('#c-to'), 'erin@mail.test');
      T.type(T.$('#c-subject'), 'Draft to finish');
      T.type(T.$('#c-body'), 'First half.');
      T.$('#c-attach').click();
      await T.until(() => T.$('#c-attachments li'), 'the picked file');
      T.$('#c-draft').click();
      await T.until(() => T.$('#compose-state').textContent === ostrel.t('草稿已保存'), 'the draft saved');
      T.$('#c-discard').click();
      await T.until(() => T.$('#composer').hidden, 'the composer closes');
      T.$('[data-nav="folder:DRAFTS"]').click();
      const row = await T.until(() => T.idle() && T.row('Draft to finish'), 'the draft in Drafts');
      row.click();
      await T.until(() => !T.$('#composer').hidden && T.$('#c-subject').value === 'Draft to finish' && T.$$('#c-attachments li').length === 1, 'the draft in the composer');
      return { to: T.$('#c-to').value, body: T.$('#c-body').value, files: T.$$('#c-attachments .attach-name').map((e) => e.textContent) };
    )JS",
                  40000);
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("w-draft-reopened"));
    r = user.Step("w-draft-send", R"JS(
      T.type(T.$('#c-body'), T.$('#c-body').value + ' Second half.');
      T.$('#c-send').click();
      await T.until(() => T.$('#composer').hidden, 'the send');
      await T.until(() => T.idle() && !T.row('Draft to finish'), 'the draft leaves Drafts');
      return T.subjects();
    )JS",
                  40000);
    EXPECT_TRUE(ok(r)) << r.dump();
    EXPECT_TRUE(user.Shoot("w-draft-sent"));
    mail = SentMail(farm, "Draft to finish");
    ASSERT_TRUE(mail.is_object()) << "the draft is not in the sink";
    EXPECT_NE(mail["text"].get<std::string>().find("First half. Second half."), std::string::npos)
        << mail.dump();
    EXPECT_EQ(mail["files"], Json::array({"notes.txt"})) << mail.dump();
}

// One farm for the suite: the system trust store reads the farm's CA once
// per process, so a second farm's certificates would not be trusted.
const ztest::MailFarmInfo* SuiteFarm(std::string* error) {
    static ztest::MailFarm farm;
    static std::string failure;
    static const bool started = farm.Start(&failure);
    if (!started) *error = failure;
    return started ? &farm.Info() : nullptr;
}

// Runs the program on this thread with its data in home while play acts as
// the user on another; once play returns, the program has waitMs to end by
// itself before a quit request ends it. True when it ended by itself.
bool RunTheProgram(const ztest::MailFarmInfo& farm, const std::string& home, int waitMs,
                   const std::function<void()>& play) {
    g_pickedFile = home + "/notes.txt";
    std::ofstream(g_pickedFile) << "Meeting notes\n";
    EXPECT_TRUE(ZPath::SetDataDirOverride(home.c_str()));
    setenv("SSL_CERT_FILE", farm.Get("ca").c_str(), 1);
    ZSetFileDialogProvider(PickPreparedFile, nullptr);
    EMShell() = EMShellState();

    const char* argv[] = {"ostrel"};
    std::atomic<bool> ended{false}, forced{false};
    std::thread user([&] {
        play();
        for (int i = 0; i < waitMs / 10 && !ended.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended.load()) {
            forced = true;
            ZWebShellRequestQuit();
        }
    });
    int exitCode = EMShellMain(1, argv, EMPagePlatform());
    ended = true;
    user.join();
    ZWebShellPumpMessages(0); // a late quit request must not reach a later loop
    EMPageView() = nullptr;
    EXPECT_EQ(exitCode, kEMExitOk);
    ZSetFileDialogProvider(nullptr, nullptr);
    ZPath::SetDataDirOverride(nullptr);
    unsetenv("SSL_CERT_FILE");
    return !forced.load();
}

TEST(EMPageFarmGui, AUserDoesTheirMailAgainstTheFarm) {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    ASSERT_NE(display, nullptr) << error;
    ASSERT_TRUE(ztest::SharedSessionBus().Start(&error)) << error;
    const ztest::MailFarmInfo* farm = SuiteFarm(&error);
    ASSERT_NE(farm, nullptr) << error;
    int code = -1;
    std::string out = ztest::Doveadm(farm->Get("main.conf"), "save -u alice -m INBOX",
                                     MessageWithAttachment(), &code);
    ASSERT_EQ(code, 0) << out;

    ztest::TempFolder home("ostrel-page-farm");
    bool closed =
        RunTheProgram(*farm, home.Path(), 15000, [&] { PlayTheUser(display, *farm, home.Path()); });
    EXPECT_TRUE(closed) << "the close button did not end the program";
}

// The same program and farm for the composer, the reader and the list.
TEST(EMPageFarmGui, WhatTheUserWritesIsTheirsAndKept) {
    std::string error;
    ztest::TestDisplay* display = ztest::SharedDisplay(&error);
    ASSERT_NE(display, nullptr) << error;
    ASSERT_TRUE(ztest::SharedSessionBus().Start(&error)) << error;
    const ztest::MailFarmInfo* farm = SuiteFarm(&error);
    ASSERT_NE(farm, nullptr) << error;
    for (const std::string& message : {MessageWithThreeFiles(), FreshInvitation()}) {
        int code = -1;
        std::string out =
            ztest::Doveadm(farm->Get("main.conf"), "save -u alice -m INBOX", message, &code);
        ASSERT_EQ(code, 0) << out;
    }
    ztest::TempFolder home("ostrel-page-writer");
    // The writer leaves the program open: a quit request ends it.
    RunTheProgram(*farm, home.Path(), 1000, [&] { PlayTheWriter(display, *farm); });
}

} // namespace
