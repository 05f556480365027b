// A store kept by the build before (or rewritten by it after a later build
// ran), whose index lines hold neither the read-receipt request nor whether
// the receipt went out; the receipts it sent are booked in the Sent folder.
// Once the request is read again from the message file, a message whose
// receipt was sent must not offer it again; one only replied to still asks.
#include "EMStoreCompose.h"
#include "EMStoreFixture.h"
#include "ZTestSupport.h"

#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace emstoretest;

std::string AskingForReceipt(const std::string& name) {
    return "From: Sender <" + name +
           "@mail.test>\r\nTo: me@mail.test\r\n"
           "Disposition-Notification-To: " +
           name + "@mail.test\r\nSubject: " + name +
           "\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\nMessage-ID: <" + name +
           ".1@mail.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "\r\nHello\r\n";
}

class EMStoreReceiptUpgrade : public StoreTest {
protected:
    std::string IdOf(const std::string& subject) {
        for (int32_t i = 0; i < S().messages.count; i++)
            if (Str(S().messages.items[i].subject) == subject) return Str(S().messages.items[i].id);
        ADD_FAILURE() << "no message " << subject;
        return "";
    }
    nlohmann::json Detail(const std::string& subject) {
        ZString json;
        EMStore::GetMessageDetailJson(json, IdOf(subject).c_str(), false, true);
        return nlohmann::json::parse(Str(json))["message"];
    }
    // Booked as a delivered send is booked.
    void Deliver(EMCompose& c) {
        EMAccount account;
        EMMessage out[1];
        int32_t n = 0;
        ZString error;
        ASSERT_TRUE(EMStore::BuildOutgoingMessages(c, &account, out, 1, &n, &error)) << Str(error);
        ASSERT_TRUE(EMStore::CommitSentMail(c, out, nullptr, n, nullptr));
    }
    void Import(const std::string& name, const std::string& raw, const char* account,
                const char* folder) {
        std::string path = Path(name + ".eml");
        WriteFile(path, raw);
        ZString error;
        ASSERT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), account, folder, nullptr, &error))
            << Str(error);
    }
    // The index as the build before wrote it: the same lines without the
    // two members it did not know.
    void OpenAsTheBuildBeforeLeftIt() {
        int code = -1;
        std::string before = ztest::RunPython(
            "import json, sys\n"
            "for line in sys.stdin.read().splitlines():\n"
            "    row = json.loads(line)\n"
            "    row.pop('requestReadReceipt')\n"
            "    row.pop('readReceiptSent')\n"
            "    print(json.dumps(row, ensure_ascii=False, separators=(',', ':')))\n",
            Index(), &code);
        ASSERT_EQ(code, 0) << before;
        OpenWith(Settings(), before);
    }
};

// A copy as the build before booked a receipt: a subject that starts with
// the receipt's and an In-Reply-To naming the message it answers.
std::string ReceiptCopy(const std::string& subject, const std::string& inReplyTo,
                        const std::string& from) {
    return "From: " + from + "\r\nTo: sender@mail.test\r\nSubject: " + kEMReadReceiptSubjectPrefix +
           subject + "\r\nDate: Mon, 15 Dec 2025 11:00:00 +0000\r\nMessage-ID: <receipt." +
           subject + "@mail.test>\r\nIn-Reply-To: " + inReplyTo + "\r\nReferences: " + inReplyTo +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nRead\r\n";
}

TEST_F(EMStoreReceiptUpgrade, AReceiptSentByTheBuildBeforeIsNotOfferedAgain) {
    AddAccount("acc-1", "me@mail.test");
    struct Case {
        const char* name;
        const char* sent; // what went out before the upgrade
        bool offered;     // after it
    } cases[] = {{"answered", "receipt", false}, {"replied", "reply", true}, {"open", "", true}};
    for (const Case& c : cases) {
        std::string path = Path(std::string(c.name) + ".eml");
        WriteFile(path, AskingForReceipt(c.name));
        ZString error;
        ASSERT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), "acc-1", "INBOX", nullptr, &error))
            << Str(error);
    }
    for (const Case& c : cases) {
        EMCompose compose;
        ZString error;
        if (std::string(c.sent) == "receipt") {
            ASSERT_TRUE(EMStore::BuildReadReceipt(IdOf(c.name).c_str(), &compose));
            Deliver(compose);
        } else if (std::string(c.sent) == "reply") {
            ASSERT_TRUE(
                EMStore::BuildQuickReply(IdOf(c.name).c_str(), "Thanks", false, &compose, &error))
                << Str(error);
            Deliver(compose);
        }
    }
    OpenAsTheBuildBeforeLeftIt();
    for (int pass = 0; pass < 2; pass++) {
        for (const Case& c : cases) {
            nlohmann::json d = Detail(c.name);
            EXPECT_TRUE(d["requestReadReceipt"]) << c.name << " pass " << pass;
            EXPECT_EQ(d["readReceiptSent"], !c.offered) << c.name << " pass " << pass;
        }
        Restart();
    }
}

// Only a booked copy proves a receipt: one in Sent of the message's own
// account whose In-Reply-To is the message's Message-ID. A receipt's
// subject alone, or a copy elsewhere, proves nothing.
TEST_F(EMStoreReceiptUpgrade, OnlyTheReceiptsOwnCopyInSentMarksTheMessage) {
    AddAccount("acc-1", "me@mail.test");
    AddAccount("acc-2", "other@mail.test");
    struct Case {
        const char* name;
        const char* copyAccount;
        const char* copyFolder;
        const char* inReplyTo; // of the copy; null: the message's own Message-ID
        const char* from;      // of the copy
        bool offered;
    } cases[] = {
        {"proved", "acc-1", "SENT", nullptr, "me@mail.test", false},
        {"otheraccount", "acc-2", "SENT", nullptr, "other@mail.test", true},
        {"received", "acc-1", "INBOX", nullptr, "stranger@mail.test", true},
        {"subjectonly", "acc-1", "SENT", "<unrelated.1@mail.test>", "me@mail.test", true},
        {"nocopy", nullptr, nullptr, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        Import(c.name, AskingForReceipt(c.name), "acc-1", "INBOX");
        if (!c.copyAccount) continue;
        std::string own = std::string("<") + c.name + ".1@mail.test>";
        Import(std::string("copy-") + c.name,
               ReceiptCopy(c.name, c.inReplyTo ? c.inReplyTo : own, c.from), c.copyAccount,
               c.copyFolder);
    }
    OpenAsTheBuildBeforeLeftIt();
    for (int pass = 0; pass < 2; pass++) {
        for (const Case& c : cases) {
            nlohmann::json d = Detail(c.name);
            EXPECT_TRUE(d["requestReadReceipt"]) << c.name << " pass " << pass;
            EXPECT_EQ(d["readReceiptSent"], !c.offered) << c.name << " pass " << pass;
        }
        Restart();
    }
}

} // namespace
