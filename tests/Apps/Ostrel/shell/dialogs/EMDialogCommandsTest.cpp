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
