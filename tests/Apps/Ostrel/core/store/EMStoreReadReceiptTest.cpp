// A read-receipt request and whether the receipt went out, across restarts
// of the store: mail synced from dovecot and mail imported from files asks
// for a receipt as python's email package reads its
// Disposition-Notification-To, before and after the store is opened again;
// a receipt aiosmtpd took is remembered, one it refused leaves the request
// open; a draft keeps the user's own request; mail indexed before the
// request was kept offers it from its file.
#include "EMJobFrame.h"
#include "EMJobTestSupport.h"
#include "EMStoreFixture.h"
#include "ZTestAiosmtpd.h"
#include "ZTestDovecot.h"
#include "ZTestSupport.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

ztest::TestServer* g_receiptDovecot = nullptr;

// The request as the header may come: each message's subject is its name
// and its sender <name>@mail.test.
struct ReceiptMail {
    const char* name;
    const char* header;
};
const ReceiptMail kMails[] = {
    {"named", "Disposition-Notification-To: Zhang Wei <named@mail.test>\r\n"},
    {"bare", "Disposition-Notification-To: bare@mail.test\r\n"},
    {"lower", "disposition-notification-to: <lower@mail.test>\r\n"},
    {"folded", "Disposition-Notification-To:\r\n <folded@mail.test>\r\n"},
    {"late", nullptr}, // the request after the other headers
    {"empty", "Disposition-Notification-To:\r\n"},
    {"blank", "Disposition-Notification-To:  \t \r\n"},
    {"malformed", "Disposition-Notification-To: <<not an address\r\n"},
    {"none", ""},
};

std::string Message(const ReceiptMail& mail) {
    std::string name = mail.name;
    std::string head = mail.header ? mail.header : "";
    std::string tail = mail.header ? "" : "Disposition-Notification-To: late@mail.test\r\n";
    return "From: Sender <" + name + "@mail.test>\r\nTo: me@mail.test\r\n" + head +
           "Subject: " + name + "\r\nDate: Mon, 15 Dec 2025 10:00:00 +0000\r\nMessage-ID: <" +
           name + ".1@mail.test>\r\nMIME-Version: 1.0\r\n" + tail +
           "Content-Type: text/plain; charset=utf-8\r\n\r\nHello\r\n";
}

// Whether python's email package finds a request: a header that is there
// and not blank.
std::map<std::string, bool> PythonAsks() {
    nlohmann::json messages = nlohmann::json::object();
    for (const ReceiptMail& mail : kMails)
        messages[mail.name] = Message(mail);
    int code = -1;
    std::string out = ztest::RunPython(
        "import email, email.policy, json, sys\n"
        "out = {}\n"
        "for name, raw in json.load(sys.stdin).items():\n"
        "    m = email.message_from_bytes(raw.encode(), policy=email.policy.compat32)\n"
        "    out[name] = bool((m.get('Disposition-Notification-To') or '').strip())\n"
        "print(json.dumps(out))\n",
        messages.dump(), &code);
    EXPECT_EQ(code, 0) << out;
    return nlohmann::json::parse(out).get<std::map<std::string, bool>>();
}

class EMStoreReadReceipt : public StoreTest {
protected:
    static void SetUpTestSuite() {
        StoreTest::SetUpTestSuite();
        std::string error;
        g_receiptDovecot = emtest::StartImapPop3Dovecot({"asked"}, &error);
        if (!g_receiptDovecot) FAIL() << error;
    }
    static void TearDownTestSuite() {
        delete g_receiptDovecot;
        g_receiptDovecot = nullptr;
    }
    void SetUp() override {
        StoreTest::SetUp();
        EMProtocol::RenewCancelToken(kEMJobSync);
        EMProtocol::RenewCancelToken(kEMJobSend);
    }

    // The stored message with this subject, as the reader gets it.
    nlohmann::json Detail(const std::string& subject) {
        for (int32_t i = 0; i < S().messages.count; i++) {
            if (Str(S().messages.items[i].subject) != subject) continue;
            ZString json;
            EMStore::GetMessageDetailJson(json, S().messages.items[i].id.CStr(), false, true);
            return nlohmann::json::parse(Str(json))["message"];
        }
        ADD_FAILURE() << "no message " << subject;
        return nlohmann::json::object();
    }
    std::string IdOf(const std::string& subject) { return Detail(subject)["id"]; }

    // Every message asks as python reads it, and none has its receipt
    // marked but those named.
    void ExpectRequests(const std::map<std::string, bool>& asks,
                        const std::vector<std::string>& sent = {}) {
        for (const ReceiptMail& mail : kMails) {
            nlohmann::json d = Detail(mail.name);
            bool isSent = std::find(sent.begin(), sent.end(), mail.name) != sent.end();
            EXPECT_EQ(d["requestReadReceipt"], asks.at(mail.name)) << mail.name;
            EXPECT_EQ(d["readReceiptSent"], isSent) << mail.name;
        }
    }

    // The receipt to the message, sent now through the account's SMTP server.
    bool SendReceipt(const std::string& subject, EMSendResult& r) {
        EMCompose c;
        EXPECT_TRUE(EMStore::BuildReadReceipt(IdOf(subject).c_str(), &c));
        return EMStore::SendComposedMail(c, &r);
    }

    EMAccount& Account(int smtpPort) {
        EMAccount& a = AddAccount("acc-2001", "me@mail.test");
        a.username = Z("asked");
        a.passwordOrToken = Z("s3cret");
        a.recvHost = Z("127.0.0.1");
        a.recvProto = kEMRecvImap;
        a.recvPort = uint16_t(g_receiptDovecot->Port(2));
        a.recvSecurity = kEMSecurityTls;
        a.saslMech = kEMSaslLogin;
        a.smtpHost = Z("127.0.0.1");
        a.smtpPort = uint16_t(smtpPort);
        a.smtpSecurity = kEMSecurityPlain;
        return a;
    }
};

TEST_F(EMStoreReadReceipt, PythonSeesTheRequestsOfTheTable) {
    std::map<std::string, bool> asks = PythonAsks();
    std::map<std::string, bool> want = {{"named", true},  {"bare", true},      {"lower", true},
                                        {"folded", true}, {"late", true},      {"empty", false},
                                        {"blank", false}, {"malformed", true}, {"none", false}};
    EXPECT_EQ(asks, want);
}

TEST_F(EMStoreReadReceipt, SyncedMailKeepsItsRequestAndItsReceiptAcrossRestarts) {
    ztest::AiosmtpdOptions o;
    o.users = {{"asked", "s3cret"}};
    o.rcptReplies = {{"bare@mail.test", "550 5.1.1 no such user"}};
    ztest::TestServer sink;
    std::string error;
    ASSERT_TRUE(sink.Start(ztest::AiosmtpdSpec(o), &error)) << error;
    ASSERT_TRUE(g_receiptDovecot);
    for (const ReceiptMail& mail : kMails)
        emtest::DoveadmOk(*g_receiptDovecot, "save -u asked -m INBOX", Message(mail));
    Account(sink.Port());
    SyncNowResult synced = SyncNow("acc-2001");
    ASSERT_TRUE(synced.ok) << synced.error;
    ASSERT_EQ(synced.added, int32_t(std::size(kMails))) << synced.transcript;
    std::map<std::string, bool> asks = PythonAsks();
    ExpectRequests(asks);

    // One receipt the server takes, one it refuses.
    EMSendResult r;
    ASSERT_TRUE(SendReceipt("named", r)) << Str(r.error);
    std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(sink);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rcptTos, std::vector<std::string>{"named@mail.test"});
    EXPECT_FALSE(SendReceipt("bare", r));
    EXPECT_EQ(ztest::AiosmtpdDeliveries(sink).size(), 1u);
    ExpectRequests(asks, {"named"});
    Restart();
    ExpectRequests(asks, {"named"});
}

TEST_F(EMStoreReadReceipt, ImportedMailKeepsItsRequestAcrossRestarts) {
    AddAccount("acc-1", "me@mail.test");
    for (const ReceiptMail& mail : kMails) {
        std::string path = Path(std::string(mail.name) + ".eml");
        WriteFile(path, Message(mail));
        ZString error;
        ASSERT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), "acc-1", "INBOX", nullptr, &error))
            << Str(error);
    }
    std::map<std::string, bool> asks = PythonAsks();
    ExpectRequests(asks);
    Restart();
    ExpectRequests(asks);
    // Marked as the job marks it once the receipt was delivered.
    EMCompose c;
    ASSERT_TRUE(EMStore::BuildReadReceipt(IdOf("folded").c_str(), &c));
    EMAccount account;
    EMMessage out[1];
    int32_t n = 0;
    ZString error;
    ASSERT_TRUE(EMStore::BuildOutgoingMessages(c, &account, out, 1, &n, &error)) << Str(error);
    EXPECT_EQ(Str(out[0].toList), "folded@mail.test");
    ASSERT_TRUE(EMStore::CommitSentMail(c, out, nullptr, n, nullptr));
    Restart();
    ExpectRequests(asks, {"folded"});
}

// Whether the user sent a message the page reads from its details: its
// From is the address of one of the accounts as python reads it, whatever
// case or blanks another client wrote it with; a name that looks like it
// proves nothing.
TEST_F(EMStoreReadReceipt, TheDetailsTellMailFromTheUsersOwnAddress) {
    AddAccount("acc-1", "me@mail.test");
    AddAccount("acc-2", "Other@Mail.Test");
    struct Case {
        const char* name;
        const char* from;
        bool fromSelf;
    } cases[] = {
        {"same", "me@mail.test", true},
        {"cased", "Me <ME@Mail.TEST>", true},
        {"second", "other@mail.test", true},
        {"spaced", "< me@mail.test >", true},
        {"longer", "me@mail.test.example", false},
        {"named", "\"me@mail.test\" <x@mail.test>", false},
        {"stranger", "Zhang Wei <zw@mail.test>", false},
    };
    for (const Case& c : cases) {
        std::string path = Path(std::string(c.name) + ".eml");
        WriteFile(path, std::string("From: ") + c.from + "\r\nTo: me@mail.test\r\nSubject: " +
                            c.name + "\r\nMessage-ID: <" + c.name + ".1@mail.test>\r\n\r\nHi\r\n");
        ZString error;
        ASSERT_TRUE(EMStore::ImportEmlToFolder(path.c_str(), "acc-1", "INBOX", nullptr, &error))
            << Str(error);
    }
    // python's email.utils reads the address; case aside, it is one of the accounts'.
    nlohmann::json froms = nlohmann::json::object();
    for (const Case& c : cases)
        froms[c.name] = c.from;
    int code = -1;
    std::string out =
        ztest::RunPython("import email.utils, json, sys\n"
                         "own = {'me@mail.test', 'other@mail.test'}\n"
                         "print(json.dumps({name: email.utils.parseaddr(value)[1].lower() in own\n"
                         "                  for name, value in json.load(sys.stdin).items()}))\n",
                         froms.dump(), &code);
    ASSERT_EQ(code, 0) << out;
    nlohmann::json python = nlohmann::json::parse(out);
    for (const Case& c : cases) {
        EXPECT_EQ(python[c.name], c.fromSelf) << c.name;
        EXPECT_EQ(Detail(c.name)["fromSelf"], c.fromSelf) << c.name;
    }
}

// The user's own request goes with the draft they reopen after a restart,
// and a draft saved again without it does not ask.
TEST_F(EMStoreReadReceipt, ADraftKeepsItsRequestAcrossRestarts) {
    AddAccount("acc-1", "me@mail.test");
    EMCompose c;
    c.accountId = Z("acc-1");
    c.toList = Z("bo@mail.test");
    c.subject = Z("draft");
    c.textBody = Z("Hello");
    c.requestReceipt = true;
    ZString id;
    ASSERT_TRUE(EMStore::SaveDraft(c, &id));
    for (bool asks : {true, false}) {
        Restart();
        nlohmann::json d = Detail("draft");
        EXPECT_EQ(d["requestReadReceipt"], asks);
        EXPECT_TRUE(d["isDraft"]);
        c.draftId = id;
        c.requestReceipt = false;
        ASSERT_TRUE(EMStore::SaveDraft(c, &id));
    }
}

// Lines as the build before wrote them, without the request and its
// receipt, beside message files that ask and do not.
TEST_F(EMStoreReadReceipt, AnIndexOfTheBuildBeforeOffersTheRequestFromTheFile) {
    const char* const ids[] = {"msg-3001", "msg-3002", "msg-3003"};
    std::string index;
    for (const char* id : ids)
        index += std::string("{\"id\":\"") + id +
                 "\",\"accountId\":\"acc-1\",\"folderId\":\"INBOX\",\"uid\":\"\",\"imapUid\":0,"
                 "\"remoteFolder\":\"\",\"messageId\":\"\",\"threadId\":\"thr-x\","
                 "\"fromName\":\"\",\"fromAddr\":\"s@mail.test\",\"toList\":\"\",\"ccList\":\"\","
                 "\"subject\":\"" +
                 id +
                 "\",\"snippet\":\"\",\"dateSec\":1765792800,\"sizeBytes\":0,\"priority\":3,"
                 "\"isRead\":true,\"isStarred\":false,\"isPinned\":false,\"isDraft\":false,"
                 "\"isTodo\":false,\"todoCompleted\":false,\"todoDueSec\":0,\"todoNote\":\"\","
                 "\"stickyNote\":\"\",\"tags\":\"\",\"spamScore\":0,\"spfStatus\":\"PASS\","
                 "\"dkimStatus\":\"PASS\",\"dmarcStatus\":\"PASS\",\"attachmentCount\":0,"
                 "\"hasCalendarInvite\":false,\"calendarEventId\":\"\",\"imapUidValidity\":0}\n";
    WriteFile(Path("eml/msg-3001.eml"), Message(kMails[0]));
    WriteFile(Path("eml/msg-3002.eml"), Message(kMails[8]));
    // msg-3003 has no file: nothing to read the request from.
    OpenWith("{\"userAccountCount\":1,\"acc.0.id\":\"acc-1\",\"acc.0.email\":\"me@mail.test\"}",
             index);
    ASSERT_EQ(S().messages.count, 3);
    const bool asks[] = {true, false, false};
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < 3; i++) {
            nlohmann::json d = Detail(ids[i]);
            EXPECT_EQ(d["requestReadReceipt"], asks[i]) << ids[i] << " pass " << pass;
            EXPECT_FALSE(d["readReceiptSent"]) << ids[i];
            EXPECT_EQ(d["subject"], ids[i]); // the index fields as they were
        }
        Restart();
    }
    // The lines are now written with both members, and python reads them.
    int code = -1;
    std::string out = ztest::RunPython(
        "import json, sys\n"
        "rows = [json.loads(l) for l in sys.stdin.read().split('\\n') if l]\n"
        "print(json.dumps([[r['requestReadReceipt'], r['readReceiptSent']] for r in rows]))\n",
        Index(), &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(nlohmann::json::parse(out),
              nlohmann::json::parse("[[true,false],[false,false],[false,false]]"));
}

} // namespace
