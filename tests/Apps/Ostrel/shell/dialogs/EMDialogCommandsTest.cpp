// The dialog commands through a provider in place of the chooser: the
// pending request, "EBUSY", cancel and choice for each kind, the titles in
// the page's language, the order against a finished job, and a request
// made while a dialog is open.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "EMBridge.h"
#include "EMDialogCommands.h"
#include "EMJob.h"
#include "EMPendingDialog.h"
#include "EMShellFixture.h"
#include "EMStore.h"
#include "ZFileDialogs.h"
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

class EMDialogCommands : public EMShellFixture {
protected:
    void SetUp() override {
        EMShellFixture::SetUp();
        ZSetFileDialogProvider(Provide, this);
        // Titles follow the page's language: Chinese here, whatever the
        // machine's locale.
        Call("i18n.setLang", R"({"lang":"zh"})");
    }
    void TearDown() override {
        ZSetFileDialogProvider(nullptr, nullptr);
        EMShellFixture::TearDown();
    }

    static ZString Provide(const ZFileDialogRequest& request, void* user) {
        EMDialogCommands* self = static_cast<EMDialogCommands*>(user);
        self->shown++;
        self->lastKind = request.kind;
        self->lastTitle = request.title.CStr();
        self->lastDefaultName = request.defaultName.CStr();
        self->lastFilterCount = request.filterCount;
        if (self->whileOpen) self->whileOpen();
        return ZString::FromData(self->answer.data(), int32_t(self->answer.size()));
    }

    // Sends the request (no answer yet), then turns the pump once.
    json Pick(const std::string& method, const std::string& args = "{}") {
        json first = Call(method, args);
        EXPECT_TRUE(first.is_null()) << first;
        EXPECT_TRUE(EMBridge::Pump(view, true));
        json all = Drain();
        return all.empty() ? json() : all[0];
    }

    std::string Write(const std::string& name, const std::string& content) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string answer;
    std::function<void()> whileOpen;
    int shown = 0;
    int32_t lastKind = -1;
    int32_t lastFilterCount = -1;
    std::string lastTitle, lastDefaultName;
};

TEST(EMDialogFilters, ByteStrings) {
    using namespace std::string_literals;
    struct Case {
        int32_t kind;
        std::string want;
    } cases[] = {
        {1, "RFC 5322 Email (*.eml)\0*.eml\0All Files (*.*)\0*.*\0"s},
        {2, "All Files (*.*)\0*.*\0"s},
        {3, "All Files (*.*)\0*.*\0"s},
        {5, "vCard Contacts (*.vcf)\0*.vcf\0All Files (*.*)\0*.*\0"s},
    };
    for (const Case& c : cases) {
        ZString filter = EMBridge::DialogFilter(c.kind);
        EXPECT_EQ(std::string(filter.CStr(), size_t(filter.Length())), c.want) << c.kind;
    }
    EXPECT_EQ(EMBridge::DialogFilter(1).Length(), 49);
    EXPECT_EQ(EMBridge::DialogFilter(2).Length(), 20);
}

TEST_F(EMDialogCommands, CancelAndBusy) {
    answer = "";
    EXPECT_TRUE(Call("em.pickAttachmentFile").is_null());
    json busy = Call("em.pickImportVcf");
    EXPECT_EQ(busy["c"], "EBUSY");
    EXPECT_EQ(busy["e"], "文件对话框正忙");
    EXPECT_EQ(shown, 0); // no dialog inside a handler
    ASSERT_TRUE(EMBridge::Pump(view, true));
    json all = Drain();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["r"], json({{"cancelled", true}}));
    EXPECT_EQ(lastKind, kZDialogOpen);
    EXPECT_EQ(lastTitle, "选择要添加的邮件附件");
    EXPECT_FALSE(EMBridge::Pump(view, true));
    EXPECT_TRUE(Call("em.pickImportVcf").is_null()); // free again
}

// Each dialog's title in the language the page set, as the page says it.
TEST_F(EMDialogCommands, TitlesFollowThePagesLanguage) {
    struct Case {
        const char* method;
        const char* chinese;
        const char* english;
    } cases[] = {
        {"em.pickImportEml", "选择要导入的 .eml 邮件文件", "Choose an .eml message file to import"},
        {"em.pickAttachmentFile", "选择要添加的邮件附件", "Choose a file to attach"},
        {"em.saveAttachmentAs", "附件另存为", "Save Attachment As"},
        {"em.saveAllAttachments", "选择保存全部附件的目录",
         "Choose a folder for all the attachments"},
        {"em.pickImportVcf", "导入 vCard (.vcf) 通讯录", "Import vCard (.vcf) Contacts"},
    };
    answer = "";
    for (const char* lang : {"en", "zh"}) {
        json bundle = Call("i18n.setLang", std::string(R"({"lang":")") + lang + "\"}");
        ASSERT_EQ(bundle["r"]["eff"], lang) << bundle;
        for (const Case& c : cases) {
            lastTitle.clear();
            EXPECT_EQ(Pick(c.method)["r"]["cancelled"], true) << c.method;
            EXPECT_EQ(lastTitle, lang[0] == 'e' ? c.english : c.chinese) << c.method;
        }
    }
}

TEST_F(EMDialogCommands, PickedAttachmentIsAuthorisedWithItsSize) {
    answer = Write("报告 v2.pdf", "12345");
    json r = Pick("em.pickAttachmentFile");
    EXPECT_EQ(r["r"]["cancelled"], false) << r;
    EXPECT_EQ(r["r"]["path"], answer);
    EXPECT_EQ(r["r"]["fileName"], "报告 v2.pdf");
    EXPECT_EQ(r["r"]["sizeBytes"], 5);
    EXPECT_TRUE(EMBridge::IsAuthorizedAttachmentPath(answer.c_str()));

    answer = folder + "/missing.bin";
    r = Pick("em.pickAttachmentFile");
    EXPECT_EQ(r["r"]["sizeBytes"], 0) << r;
    EXPECT_TRUE(EMBridge::IsAuthorizedAttachmentPath(answer.c_str()));
}

TEST_F(EMDialogCommands, ImportVcf) {
    answer =
        Write("two.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEMAIL:a@x.org\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:B\r\nEMAIL:b@x.org\r\nEND:VCARD\r\n");
    json r = Pick("em.pickImportVcf");
    EXPECT_EQ(r["r"]["imported"], 2) << r;
    EXPECT_EQ(r["r"]["skipped"], 0);
    EXPECT_TRUE(r["r"]["contacts"].is_array());
    EXPECT_EQ(lastFilterCount, 2);
    r = Pick("em.pickImportVcf");
    EXPECT_EQ(r["r"]["imported"], 0) << r;
    EXPECT_EQ(r["r"]["skipped"], 2);

    answer = Write("empty.vcf", "");
    r = Pick("em.pickImportVcf");
    EXPECT_EQ(r["r"]["imported"], 0) << r;
    answer = folder; // a folder does not read as a file
    r = Pick("em.pickImportVcf");
    EXPECT_EQ(r["c"], "EIO") << r;
    EXPECT_EQ(r["e"], "无法读取 .vcf 文件");
}

// A phone's export imported as the page imports it: the answer and the
// contact list the page loads after it hold the decoded names, the grouped
// addresses and the number of a tel: URI.
TEST_F(EMDialogCommands, ImportVcfFromPhones) {
    answer =
        Write("phone.vcf",
              "BEGIN:VCARD\r\nVERSION:2.1\r\n"
              "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B=E8=8A=B3\r\n"
              "EMAIL;HOME:wangfang@example.cn\r\n"
              "ORG;CHARSET=GB2312;ENCODING=QUOTED-PRINTABLE:=B1=B1=BE=A9;=CF=FA=CA=DB=B2=BF\r\n"
              "END:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:2.1\r\n"
              "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=E4=BC=9F=20=\r\n"
              "Smith\r\n"
              "item1.EMAIL;type=INTERNET;type=pref:zhangwei@example.com\r\n"
              "item1.X-ABLabel:_$!<Other>!$_\r\n"
              "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-555-5555\r\n"
              "END:VCARD\r\n");
    json r = Pick("em.pickImportVcf");
    EXPECT_EQ(r["r"]["imported"], 2) << r;
    json listed = Call("em.contacts", R"({"searchKeyword":"","groupFilter":""})")["r"];
    for (const json& contacts : {r["r"]["contacts"], listed}) {
        ASSERT_EQ(contacts.size(), 2u) << contacts;
        EXPECT_EQ(contacts[0]["name"], "王芳");
        EXPECT_EQ(contacts[0]["company"], "北京");
        EXPECT_EQ(contacts[0]["department"], "销售部");
        EXPECT_EQ(contacts[1]["name"], "张伟 Smith");
        EXPECT_EQ(contacts[1]["email"], "zhangwei@example.com");
        EXPECT_EQ(contacts[1]["phone"], "+1-555-555-5555");
    }
    // The page's search finds the decoded name.
    listed = Call("em.contacts", R"({"searchKeyword":"Smith","groupFilter":""})")["r"];
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["name"], "张伟 Smith");
}

// vobject writes two cards (names beyond the BMP, folded lines); the file
// is saved as UTF-8 and as UTF-16 in both byte orders with its mark, as a
// "Unicode" save writes it. vobject reads the fields from python's own
// decoding of each UTF-16 file.
const char kUtf16Cards[] = R"PY(
import json, os, sys, vobject
folder = sys.stdin.read().strip()
def card(fn, email, org, tel, note):
    v = vobject.vCard()
    v.add('fn').value = fn
    v.add('n').value = vobject.vcard.Name(family=fn)
    x = v.add('email'); x.value = email; x.type_param = 'INTERNET'
    v.add('org').value = org
    v.add('tel').value = tel
    v.add('note').value = note
    return v.serialize()
text = (card('王芳 \U0001F600 Wang', 'wangfang@example.cn', ['北京 \U00020000 Co', '销售部'],
             '+86 10 5555 0100', '第一行\n第二行 ' + '很长的备注' * 20) +
        card('Zoë Smith', 'zoe@example.com', ['Acme, Inc.'], '+1 555 0100', 'café'))
forms = {'utf8': text.encode('utf-8'),
         'le': b'\xff\xfe' + text.encode('utf-16-le'),
         'be': b'\xfe\xff' + text.encode('utf-16-be')}
expected = {}
for name, data in forms.items():
    with open(os.path.join(folder, name + '.vcf'), 'wb') as f:
        f.write(data)
    decoded = data.decode('utf-8' if name == 'utf8' else 'utf-16')
    expected[name] = [{'name': v.fn.value, 'email': v.email.value, 'company': v.org.value[0],
                       'department': ';'.join(v.org.value[1:]), 'phone': v.tel.value,
                       'notes': v.note.value} for v in vobject.readComponents(decoded)]
print(json.dumps(expected))
)PY";

// A contacts file saved as UTF-16 with its byte-order mark imports as its
// UTF-8 form does.
TEST_F(EMDialogCommands, ImportVcfInUtf16) {
    int code = -1;
    std::string out = ztest::RunPython(kUtf16Cards, folder, &code);
    ASSERT_EQ(code, 0) << out;
    json expected = json::parse(out);
    for (const char* form : {"le", "be", "utf8"}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(expected[form].size(), 2u);
        answer = folder + "/" + form + ".vcf";
        json r = Pick("em.pickImportVcf");
        ASSERT_EQ(r["t"], "res") << r;
        EXPECT_EQ(r["r"]["imported"], 2) << r;
        EXPECT_EQ(r["r"]["skipped"], 0);
        const json& contacts = r["r"]["contacts"];
        ASSERT_EQ(contacts.size(), 2u) << contacts;
        for (size_t i = 0; i < 2; i++)
            for (const auto& [field, value] : expected[form][i].items())
                EXPECT_EQ(contacts[i][field], value) << field;
        EMStore::ClearContacts(false);
    }
}

// A plain value's CHARSET names the bytes of an 8-bit file; in a file whose
// byte-order mark says it is Unicode (a phone's vCard 2.1 saved again as
// "Unicode", or as UTF-8 with its mark) the value is already characters, as
// vobject reads it from python's decoding, whatever charset it names (UTF-16
// too). Quoted-printable and base64 values carry
// bytes and are still read in their CHARSET (vobject leaves base64 bytes
// as they are; python's codec reads them in the charset named).
const char kMarkedCharsets[] = R"PY(
import base64, json, os, sys, vobject
folder = sys.stdin.read().strip()
qp = ''.join('=%02X' % b for b in 'Zoë 王'.encode('utf-16'))
b64 = base64.b64encode('经理'.encode('gb2312')).decode()
text = ('BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=GB2312:王;芳\r\nFN;CHARSET=GB2312:王芳\r\n'
        'ORG;CHARSET=Windows-1252:Café GmbH\r\nEMAIL;INTERNET:wf@example.cn\r\nEND:VCARD\r\n'
        'BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1:Zoë Müller\r\n'
        'NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=AC=AC=E4=B8=80\r\n'
        'EMAIL;INTERNET:zoe@example.com\r\nEND:VCARD\r\n'
        'BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-16:Jürgen 李\r\n'
        'TITLE;CHARSET=GB2312;ENCODING=b:' + b64 + '\r\n'
        'NOTE;CHARSET=UTF-16;ENCODING=QUOTED-PRINTABLE:' + qp + '\r\n'
        'EMAIL;INTERNET:jl@example.de\r\nEND:VCARD\r\n')
def field(v, key):
    if key not in v.contents: return ''
    line = v.contents[key][0]
    value = line.value[0] if key == 'org' else line.value
    return value.decode(line.params['CHARSET'][0]) if isinstance(value, bytes) else value
fields = {'name': 'fn', 'email': 'email', 'company': 'org', 'title': 'title', 'notes': 'note'}
expected = {}
for name, data in {'le': b'\xff\xfe' + text.encode('utf-16-le'),
                   'be': b'\xfe\xff' + text.encode('utf-16-be'),
                   'u8': b'\xef\xbb\xbf' + text.encode('utf-8')}.items():
    with open(os.path.join(folder, 'charset-' + name + '.vcf'), 'wb') as f:
        f.write(data)
    decoded = data.decode('utf-8-sig' if name == 'u8' else 'utf-16')
    expected[name] = [{ours: field(v, theirs) for ours, theirs in fields.items()}
                      for v in vobject.readComponents(decoded)]
print(json.dumps(expected))
)PY";

TEST_F(EMDialogCommands, ImportVcfMarkedAsUnicodeReadsPlainValuesAsCharacters) {
    int code = -1;
    std::string out = ztest::RunPython(kMarkedCharsets, folder, &code);
    ASSERT_EQ(code, 0) << out;
    json expected = json::parse(out);
    for (const char* form : {"le", "be", "u8"}) {
        SCOPED_TRACE(form);
        answer = folder + "/charset-" + form + ".vcf";
        json r = Pick("em.pickImportVcf");
        ASSERT_EQ(r["t"], "res") << r;
        const json& contacts = r["r"]["contacts"];
        ASSERT_EQ(expected[form].size(), 3u);
        ASSERT_EQ(contacts.size(), expected[form].size()) << contacts;
        for (size_t i = 0; i < contacts.size(); i++)
            for (const auto& [field, value] : expected[form][i].items())
                EXPECT_EQ(contacts[i][field], value) << field;
        EMStore::ClearContacts(false);
    }
}

// UTF-8's mark before 8-bit bytes (a phone's vCard 2.1 in GB2312 or
// Windows-1252, alone or joined behind a marked UTF-8 file) is belied by
// them: python's "utf-8-sig" cannot read such a file. Each plain value is
// then read in its CHARSET, as python's codec reads its bytes, as in the
// same file without the mark.
const char kFalseUtf8Mark[] = R"PY(
import json, os, sys, vobject
folder = sys.stdin.read().strip()
mark = b'\xef\xbb\xbf'
def card(fn, email, title, charset):
    head = ';CHARSET=' + charset if charset else ''
    code = charset or 'utf-8'
    return (('BEGIN:VCARD\r\nVERSION:2.1\r\nFN' + head + ':').encode() + fn.encode(code) +
            ('\r\nEMAIL;INTERNET:' + email + '\r\nTITLE' + head + ':').encode() +
            title.encode(code) + b'\r\nEND:VCARD\r\n')
gb = card('王芳', 'wf@example.cn', '销售经理', 'GB2312')
cp = card('Zoë Müller', 'zoe@example.de', 'Geschäftsführerin', 'Windows-1252')
u8 = card('Jürgen 李', 'jl@example.de', 'Ingénieur', '')
files = {'gb2312': mark + gb, 'windows-1252': mark + cp, 'joined': mark + u8 + gb + cp}
def value(line):
    return line.value.encode('latin-1').decode(line.params.get('CHARSET', ['utf-8'])[0])
expected = {}
for name, data in files.items():
    with open(os.path.join(folder, 'mark-' + name + '.vcf'), 'wb') as f:
        f.write(data)
    try:
        data.decode('utf-8-sig')
        sys.exit(name + ': the mark holds')
    except UnicodeDecodeError:
        pass
    expected[name] = [{'name': value(v.fn), 'email': v.email.value, 'title': value(v.title)}
                      for v in vobject.readComponents(data[3:].decode('latin-1'))]
print(json.dumps(expected))
)PY";

TEST_F(EMDialogCommands, ImportVcfWithAUtf8MarkBefore8BitBytes) {
    int code = -1;
    std::string out = ztest::RunPython(kFalseUtf8Mark, folder, &code);
    ASSERT_EQ(code, 0) << out;
    json expected = json::parse(out);
    for (const char* form : {"gb2312", "windows-1252", "joined"}) {
        SCOPED_TRACE(form);
        answer = folder + "/mark-" + form + ".vcf";
        json r = Pick("em.pickImportVcf");
        ASSERT_EQ(r["t"], "res") << r;
        const json& contacts = r["r"]["contacts"];
        ASSERT_EQ(contacts.size(), expected[form].size()) << contacts;
        for (size_t i = 0; i < contacts.size(); i++)
            for (const auto& [field, value] : expected[form][i].items())
                EXPECT_EQ(contacts[i][field], value) << field;
        EMStore::ClearContacts(false);
    }
}

// Files that are not text are refused aloud, never answered as "0 imported":
// NUL bytes without a UTF-16 mark (a picture, UTF-16 saved without its mark)
// or NUL characters behind one (UTF-32).
TEST_F(EMDialogCommands, ImportVcfThatIsNotText) {
    using namespace std::string_literals;
    const std::string card = "BEGIN:VCARD\r\nFN:A\r\nEMAIL:a@x.org\r\nEND:VCARD\r\n";
    std::string le, be, le32;
    for (char c : card) {
        le += c + "\0"s;
        be += "\0"s + c;
        le32 += c + "\0\0\0"s;
    }
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a picture", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s},
        {"UTF-16LE without its mark", le},
        {"UTF-16BE without its mark", be},
        {"UTF-32LE with its mark", "\xff\xfe\0\0"s + le32},
        {"a NUL after the cards", card + "\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer = Write("not-text.vcf", c.bytes);
        json r = Pick("em.pickImportVcf");
        EXPECT_EQ(r["t"], "err") << r;
        EXPECT_EQ(r["c"], "EIMPORT") << r;
        EXPECT_EQ(r["e"],
                  "无法导入：该 .vcf 文件不是文本（含有 NUL 字节）。如为 UTF-16 文件，请另存为 "
                  "UTF-8 或带字节顺序标记 (BOM) 的 UTF-16 后再导入");
    }
    EXPECT_EQ(EMStore::GetContactCount(), 0);
}

std::string NumberedCards(int first, int count, const char* domain) {
    std::string text;
    for (int i = first; i < first + count; i++)
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(i) + "\r\nEMAIL:p" +
                std::to_string(i) + "@" + domain + "\r\nEND:VCARD\r\n";
    return text;
}

// The answer counts every card of the file, and tells the cards one import
// leaves for the next (the same file again takes them) from those the
// address book has no room left for.
TEST_F(EMDialogCommands, ImportVcfCountsWhatALimitLeftOut) {
    struct Step {
        const char* what;
        std::string text;
        int alreadyStored; // contacts put in the book first
        int imported, skipped, perImport, bookFull;
    } steps[] = {
        {"300 cards", NumberedCards(0, 300, "bulk.test"), 0, 256, 0, 44, 0},
        {"the same file again", NumberedCards(0, 300, "bulk.test"), 0, 44, 256, 0, 0},
        {"20 new cards, room for 10", NumberedCards(0, 20, "new.test"), 9990, 10, 0, 0, 10},
        {"300 new cards into a book with room for 100", NumberedCards(0, 300, "more.test"), 9900,
         100, 0, 0, 200},
        {"1000 new cards into a book with room for 257", NumberedCards(0, 1000, "most.test"), 9743,
         256, 0, 1, 743},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.alreadyStored) {
            EMStore::ClearContacts(false);
            for (int i = 0; i < s.alreadyStored; i++) {
                EMContact* c = EMStore::AppendContact();
                ASSERT_NE(c, nullptr);
                c->id = ZString::FromCString(("ct-f" + std::to_string(i)).c_str());
                c->email = ZString::FromCString(("f" + std::to_string(i) + "@full.test").c_str());
            }
        }
        answer = Write("cards.vcf", s.text);
        json r = Pick("em.pickImportVcf")["r"];
        EXPECT_EQ(r["imported"], s.imported) << r.dump().substr(0, 400);
        EXPECT_EQ(r["skipped"], s.skipped);
        EXPECT_EQ(r["leftOut"], s.perImport + s.bookFull);
        EXPECT_EQ(r["leftOutImportLimit"], s.perImport);
        EXPECT_EQ(r["leftOutBookFull"], s.bookFull);
        EXPECT_EQ(r["importLimit"], 256);
        EXPECT_EQ(r["bookLimit"], 10000);
        EXPECT_EQ(r["contacts"].size(), size_t(EMStore::GetContactCount()));
    }
}

TEST_F(EMDialogCommands, ImportEmlAndStoreRefusals) {
    EMAccount account;
    account.email = ZString::FromCString("me@example.org");
    ZString error;
    ASSERT_TRUE(EMStore::SaveAccount(account, nullptr, &error)) << error.CStr();
    answer =
        Write("in.eml", "From: a@example.org\r\nTo: b@example.org\r\nSubject: =?UTF-8?B?5rWL6K+V?="
                        "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nHello\r\n");
    json r = Pick("em.pickImportEml", R"({"folderId":"INBOX"})");
    ASSERT_EQ(r["t"], "res") << r;
    EXPECT_EQ(r["r"]["subject"], "测试");
    EXPECT_EQ(r["r"]["msgId"].get<std::string>().rfind("msg-", 0), 0u);
    EXPECT_TRUE(r["r"]["bootstrap"].is_object());
    EXPECT_EQ(r["r"]["demo"], false);
    // Into a demo account chosen in the dialog: the answer says so.
    ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    r = Pick("em.pickImportEml", R"({"accountId":"acc-vip","folderId":"INBOX"})");
    ASSERT_EQ(r["t"], "res") << r;
    EXPECT_EQ(r["r"]["demo"], true);

    r = Pick("em.pickImportEml", R"({"folderId":"NO-SUCH"})");
    EXPECT_EQ(r["c"], "EIMPORT") << r;
    EXPECT_EQ(r["e"], "Folder not found");

    r = Pick("em.saveAttachmentAs", R"({"msgId":"msg-none","attachmentId":"a1"})");
    EXPECT_EQ(r["c"], "EATTACH") << r;
    EXPECT_EQ(lastKind, kZDialogSave);
    EXPECT_EQ(lastDefaultName, "attachment.bin");
    Pick("em.saveAttachmentAs", R"({"fileName":"合同.pdf"})");
    EXPECT_EQ(lastDefaultName, "合同.pdf");
    Pick("em.saveAttachmentAs", R"({"fileName":"photo.jpg\u202egpj.exe"})");
    EXPECT_EQ(lastDefaultName, "photo.jpg_gpj.exe");
    Pick("em.saveAttachmentAs", R"({"fileName":"../../x/evil.sh"})");
    EXPECT_EQ(lastDefaultName, "evil.sh");

    answer = folder;
    r = Pick("em.saveAllAttachments", R"({"msgId":"msg-none"})");
    EXPECT_EQ(r["c"], "EATTACH") << r;
    EXPECT_EQ(lastKind, kZDialogFolder);
    EXPECT_EQ(lastTitle, "选择保存全部附件的目录");
}

TEST_F(EMDialogCommands, PathThatIsNotUtf8IsRefused) {
    answer = folder + "/bad\xFF.eml";
    json r = Pick("em.pickAttachmentFile");
    EXPECT_EQ(r["c"], "EINVAL") << r;
    EXPECT_FALSE(EMBridge::IsAuthorizedAttachmentPath(answer.c_str()));
}

void FinishJob(EMJob* job) {
    job->reply.Resolve("\"job\"");
}

TEST_F(EMDialogCommands, FinishedJobGoesFirst) {
    EMJob* job = new EMJob;
    job->kind = EMJob::kSync;
    job->state.store(EMJob::kDone);
    job->finish = FinishJob;
    job->reply.Create(view, 900);
    EMBridge::SetSlotJob(EMBridge::kSyncSlot, job);
    answer = "";
    Call("em.pickImportVcf");
    ASSERT_TRUE(EMBridge::Pump(view, true));
    json first = Drain();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["id"], 900);
    EXPECT_EQ(shown, 0);
    ASSERT_TRUE(EMBridge::Pump(view, true));
    EXPECT_EQ(Drain()[0]["r"]["cancelled"], true);
    EXPECT_EQ(shown, 1);
}

TEST_F(EMDialogCommands, RequestWhileADialogIsOpenWaitsForTheNextTurn) {
    answer = "";
    json during;
    whileOpen = [&] {
        whileOpen = nullptr;
        EXPECT_EQ(EMBridge::PendingDialog()->kind, EMPendingDialog::kNone);
        backend->Post(R"({"t":"req","id":77,"m":"em.pickImportVcf","a":{}})");
    };
    Call("em.pickAttachmentFile");
    ASSERT_TRUE(EMBridge::Pump(view, true));
    json all = Drain();
    ASSERT_EQ(all.size(), 1u) << all; // the second waits, it is not busy
    EXPECT_EQ(all[0]["r"]["cancelled"], true);
    EXPECT_EQ(EMBridge::PendingDialog()->kind, EMPendingDialog::kImportVcf);
    ASSERT_TRUE(EMBridge::Pump(view, true));
    all = Drain();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["id"], 77);
    EXPECT_EQ(shown, 2);
}

} // namespace
