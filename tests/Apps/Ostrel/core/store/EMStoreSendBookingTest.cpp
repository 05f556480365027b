// Booking sent mail, drafts, replies, receipts and invitation answers: what
// is stored, which files change, and that refusals change nothing.
#include "EMMailReader.h"
#include "EMMimeAddress.h"
#include "EMStoreFixture.h"
#include "ZTestSupport.h"

#include <dirent.h>
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// Starts each test with two accounts and one received message, msg-10, which sits at index 0 of
// the store; many tests edit it there in place. Sending is imitated: the helpers build the
// outgoing messages and book them with made-up traces, without a server.
class EMStoreSendBooking : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The reference is used up before the second account is added, so it needn't survive a
        // change of the account list.
        EMAccount& a = AddAccount("acc-1", "me@x.test");
        a.displayName = Z("Mia Chen");
        AddAccount("acc-2", "Other@Y.test");
        EMMessage& in = AddMessage("msg-10", "acc-1");
        in.fromName = Z("Sam Lee");
        in.fromAddr = Z("sam@x.test");
        // Of these four, only Carl is somebody new to a reply to all: the first and third are the
        // user's own accounts, and the last is the sender again in capitals.
        in.toList = Z("me@x.test, Carl <carl@x.test>, OTHER@y.test, \"Sam\" <SAM@x.test>");
        in.ccList = Z("Dee <dee@x.test>");
        in.subject = Z("Re: RE: Hello");
        in.messageId = Z("<m10@x.test>");
        in.references = Z("<m9@x.test>");
        in.threadId = Z("thr-hello");
        ASSERT_TRUE(EMStore::Save());
    }
    // The smallest compose the tests need. It names no draft, so saving it makes a new record
    // unless the test sets draftId itself.
    static EMCompose Compose(const char* accountId, const char* to) {
        EMCompose c;
        c.accountId = Z(accountId);
        c.toList = Z(to);
        c.subject = Z("Note");
        c.textBody = Z("Hello there");
        return c;
    }
    // Every file of the store, by name, with its bytes.
    std::map<std::string, std::string> Files() const {
        // Two of these maps compare equal only if no file was added, removed or rewritten in
        // between, which is how the tests show that a refusal changed nothing on disk.
        std::map<std::string, std::string> out;
        out["settings"] = Settings();
        out["index"] = Index();
        for (const std::string& name : FilesStartingWith(Path("eml"), ""))
            out[name] = ReadFile(Path("eml/" + name));
        return out;
    }
    // Builds and books the compose as if the job had delivered every
    // message but those to the failed recipients.
    bool BuildAndCommit(const EMCompose& c, EMSendResult& r, const char* failed = nullptr,
                        int32_t delivered = -1) {
        // There is room for eight messages, which bounds the recipients a separate send may have
        // in these tests. A refused build puts its reason in r.error and returns before anything
        // is booked.
        EMAccount account;
        EMMessage out[8];
        EMProtoTrace traces[8];
        int32_t n = 0;
        if (!EMStore::BuildOutgoingMessages(c, &account, out, 8, &n, &r.error)) return false;
        for (int32_t i = 0; i < n; i++) {
            // Each message gets its own transcript text, so a test can see which traces ended up
            // in the result and in what order.
            traces[i].id = Z("tr-" + std::to_string(i));
            traces[i].transcript = Z("S: 250 ok " + std::to_string(i));
        }
        // A negative delivered count stands for all n built messages. Zero is therefore a real
        // value, meaning that the server took none.
        return EMStore::CommitSentMail(c, out, traces, delivered < 0 ? n : delivered, &r, failed);
    }
    // Adds the comparison's result as 0 or 1. It counts records in memory, so a test that wants to
    // know what was saved calls Restart first.
    int32_t CountIn(const char* folder) {
        int32_t n = 0;
        for (int32_t i = 0; i < S().messages.count; i++)
            n += S().messages.items[i].folderId.Compare(folder) == 0;
        return n;
    }
};

// Three recipients sent separately must give three messages, three traces and three contacts,
// while the draft goes away both as a record and as a file.
TEST_F(EMStoreSendBooking, SeparateSendIsBookedAndTheDraftRemoved) {
    ZString draftId;
    EMCompose draft = Compose("acc-1", "Ann <ann@x.test>, bo@x.test, Cy <cy@x.test>");
    draft.separateSend = true;
    ASSERT_TRUE(EMStore::SaveDraft(draft, &draftId));
    ASSERT_TRUE(Exists(Path("eml/" + Str(draftId) + ".eml")));
    // The link from the compose to its draft: the commit can only remove the draft if the compose
    // carries the id that SaveDraft returned.
    draft.draftId = draftId;
    EMSendResult r;
    ASSERT_TRUE(BuildAndCommit(draft, r)) << Str(r.error);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.sentCount, 3);
    EXPECT_EQ(Str(r.smtpStatusText), "250 2.0.0 OK: 分别发送完成，共独立投递 3 封一对一邮件");
    // The result joins the transcripts with line feeds, in the order of the messages and with none
    // after the last.
    EXPECT_EQ(Str(r.transcript), "S: 250 ok 0\nS: 250 ok 1\nS: 250 ok 2");
    EXPECT_EQ(CountIn("SENT"), 3);
    EXPECT_EQ(CountIn("DRAFTS"), 0);
    EXPECT_FALSE(Exists(Path("eml/" + Str(draftId) + ".eml")));
    EXPECT_EQ(S().protoTraces.count, 3);
    // the recipients became contacts; every booked copy has its file
    EXPECT_EQ(S().contacts.count, 3);
    for (int32_t i = 0; i < S().messages.count; i++) {
        const EMMessage& m = S().messages.items[i];
        // Reads as "if in SENT, then its file exists"; msg-10, which is in another folder, passes
        // by the first half.
        EXPECT_TRUE(m.folderId.Compare("SENT") != 0 || Exists(Path("eml/" + Str(m.id) + ".eml")));
    }
    // Index 0 is msg-10. With the draft's record gone, the first sent copy has index 1.
    EXPECT_EQ(Str(r.firstSentMsgId), Str(S().messages.items[1].id));
    // The count is repeated on the reloaded store, so the bookings must have reached the disk and
    // not only memory.
    Restart();
    EXPECT_EQ(CountIn("SENT"), 3);

    // one recipient of a separate send: the plain status text
    EMCompose one = Compose("acc-1", "Ann <ann@x.test>");
    // Still a separate send, but with a single message the status text leaves out the count that
    // the three-message send reports.
    one.separateSend = true;
    ASSERT_TRUE(BuildAndCommit(one, r));
    EXPECT_EQ(Str(r.smtpStatusText), "250 2.0.0 OK: 邮件已通过 SMTP 协议成功投递");
}

// One of three messages was delivered. That one is booked, the call still returns false, and the
// draft stays with its file, so the text isn't lost for the two recipients named in the error.
TEST_F(EMStoreSendBooking, PartlyFailedSendKeepsTheDraftAndNamesTheRest) {
    ZString draftId;
    EMCompose c = Compose("acc-1", "a@x.test, b@x.test, c@x.test");
    c.separateSend = true;
    ASSERT_TRUE(EMStore::SaveDraft(c, &draftId));
    c.draftId = draftId;
    EMSendResult r;
    // The failed list is passed in as text and only has to turn up in the error. The count of 1
    // decides how many messages are booked.
    EXPECT_FALSE(BuildAndCommit(c, r, "b@x.test, c@x.test", 1));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.sentCount, 1);
    EXPECT_NE(Str(r.error).find("b@x.test, c@x.test"), std::string::npos);
    EXPECT_EQ(CountIn("SENT"), 1);
    EXPECT_EQ(CountIn("DRAFTS"), 1);
    EXPECT_TRUE(Exists(Path("eml/" + Str(draftId) + ".eml")));
}

// Fills the store up to one free place. Three messages are then sent: one is booked and the error
// counts the other two, 3 - 1 = 2.
TEST_F(EMStoreSendBooking, FullStoreBooksWhatFitsAndSaysSo) {
    ASSERT_TRUE(EMStore::ReserveMessages(kEMMaxMessages));
    // The loop stops at kEMMaxMessages - 1, and the ids take the current count, which keeps them
    // distinct.
    while (S().messages.count < kEMMaxMessages - 1)
        AddMessage("msg-f" + std::to_string(S().messages.count), "acc-1");
    EMCompose c = Compose("acc-1", "a@x.test, b@x.test, c@x.test");
    c.separateSend = true;
    EMSendResult r;
    EXPECT_FALSE(BuildAndCommit(c, r));
    EXPECT_EQ(r.sentCount, 1);
    EXPECT_EQ(Str(r.error), "Message store full: 2 sent messages were not stored");
    EXPECT_EQ(S().messages.count, kEMMaxMessages);
    // a new draft is refused; files stay as they were
    auto before = Files();
    ZString id;
    // The compose names no draft, so this save needs a new record, and the store has just taken
    // its last one.
    EXPECT_FALSE(EMStore::SaveDraft(c, &id, &r.error));
    EXPECT_EQ(Str(r.error), "Message store full");
    EXPECT_EQ(Files(), before);
}

// Checks when SaveDraft updates a record, when it makes a new one and when it refuses. An id is
// reused only if it names a draft; one that names a received message or nothing leads to a new
// record.
TEST_F(EMStoreSendBooking, DraftsRepliesAndAccountsAsATable) {
    ZString firstDraft;
    ASSERT_TRUE(EMStore::SaveDraft(Compose("acc-1", "a@x.test"), &firstDraft));
    // ok is the expected return value; newRecord tells whether the message count grows by one, and
    // it only matters in rows where ok is true.
    struct Case {
        const char* name;
        const char* accountId;
        const char* draftId; // "$first" for the draft made above
        bool ok;
        bool newRecord;
    } cases[] = {
        {"update by the returned id", "acc-1", "$first", true, false},
        {"an id naming no message", "acc-1", "msg-99999", true, true},
        {"an id naming a received message", "acc-1", "msg-10", true, true},
        {"another stored account", "acc-2", "", true, true},
        {"no account", "", "", false, false},
        {"unknown account", "acc-9", "$first", false, false},
        {"the demo id without that account", "acc-work", "", false, false},
    };
    // The rows share one store, so a draft saved by one row is still there for the next. The state
    // to compare with is therefore taken afresh in each pass.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EMCompose c = Compose(k.accountId, "Bo <bo@x.test>");
        c.draftId = std::string(k.draftId) == "$first" ? firstDraft : Z(k.draftId);
        c.inReplyTo = Z("<m10@x.test>");
        c.references = Z("<m9@x.test> <m10@x.test>");
        auto before = Files();
        // nextSeq is noted because ids come from it: if it was 12 before the save, a new draft
        // must be msg-13. A refused save must not use up a number.
        int32_t count = S().messages.count, seq = S().nextSeq;
        ZString id, error;
        ASSERT_EQ(EMStore::SaveDraft(c, &id, &error), k.ok);
        if (!k.ok) {
            EXPECT_EQ(Str(error), "Account not found");
            EXPECT_EQ(Files(), before);
            EXPECT_EQ(S().messages.count, count);
            EXPECT_EQ(S().nextSeq, seq);
            // After a refusal there is no stored draft to look at, so the checks below would have
            // nothing to read.
            continue;
        }
        EXPECT_EQ(S().messages.count, count + (k.newRecord ? 1 : 0));
        // An update hands back the id of the first draft, not a new one, so a caller can go on
        // saving under the id it gets.
        EXPECT_EQ(Str(id), k.newRecord ? "msg-" + std::to_string(seq + 1) : Str(firstDraft));
        EMMessage stored;
        ASSERT_TRUE(EMStore::FindMessage(id.CStr(), &stored));
        EXPECT_EQ(Str(stored.accountId), k.accountId);
        EXPECT_TRUE(stored.isDraft);
        EXPECT_EQ(Str(stored.inReplyTo), "<m10@x.test>");
        EXPECT_EQ(Str(stored.references), "<m9@x.test> <m10@x.test>");
        // Reads the written file and not the record, so the recipients, the thread headers and the
        // text are shown to be in the mail itself.
        nlohmann::json mail = ReadMail({ReadFile(Path("eml/" + Str(id) + ".eml"))});
        EXPECT_EQ(mail[0]["defects"], 0);
        EXPECT_EQ(mail[0]["to"], "Bo <bo@x.test>");
        EXPECT_EQ(mail[0]["inReplyTo"], "<m10@x.test>");
        EXPECT_EQ(mail[0]["text"], "Hello there");
    }
    // the received message an id named is untouched
    EMMessage received;
    ASSERT_TRUE(EMStore::FindMessage("msg-10", &received));
    EXPECT_FALSE(received.isDraft);
    EXPECT_EQ(Str(received.folderId), "INBOX");

    // a send naming a non-draft removes nothing
    EMCompose c = Compose("acc-1", "a@x.test");
    // msg-10 is a received message. If the commit deleted whatever draftId names, sending this
    // compose would lose the user's mail.
    c.draftId = Z("msg-10");
    EMSendResult r;
    ASSERT_TRUE(BuildAndCommit(c, r));
    EXPECT_TRUE(EMStore::FindMessage("msg-10", nullptr));
}

// Covers what a quick reply takes over from msg-10: account, recipients, subject, thread headers
// and thread. The body is the typed text turned into HTML.
TEST_F(EMStoreSendBooking, QuickReplies) {
    struct Case {
        const char* name;
        const char* subject;
        bool replyAll;
        const char* to;
        const char* cc;
        const char* expectSubject;
    } cases[] = {
        {"reply", "Re: RE: Hello", false, "\"Sam Lee\" <sam@x.test>", "", "Re: Hello"},
        {"reply all copies the other recipients, not the user's own", "Re: RE: Hello", true,
         "\"Sam Lee\" <sam@x.test>", "\"Carl\" <carl@x.test>, \"Dee\" <dee@x.test>", "Re: Hello"},
        {"no subject", "", false, "\"Sam Lee\" <sam@x.test>", "", "Re: (No Subject)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Index 0 is msg-10, changed in memory only; the rows differ in its subject and in whether
        // everybody is answered.
        S().messages.items[0].subject = Z(k.subject);
        EMCompose c;
        ZString error;
        // The typed text has a line feed and a tag on purpose: the first must become a br element
        // and the second must come out escaped, as plain text.
        ASSERT_TRUE(EMStore::BuildQuickReply("msg-10", "Thanks\n<b>", k.replyAll, &c, &error));
        EXPECT_EQ(Str(c.accountId), "acc-1");
        EXPECT_EQ(Str(c.toList), k.to);
        EXPECT_EQ(Str(c.ccList), k.cc);
        // Existing prefixes are folded into one whatever their letter case: "Re: RE: Hello" gives
        // "Re: Hello", not a third prefix.
        EXPECT_EQ(Str(c.subject), k.expectSubject);
        EXPECT_EQ(Str(c.inReplyTo), "<m10@x.test>");
        EXPECT_EQ(Str(c.references), "<m9@x.test> <m10@x.test>");
        EXPECT_EQ(Str(c.threadId), "thr-hello");
        EXPECT_EQ(Str(c.signatureId), "") << "the account chose no reply signature";
        EXPECT_NE(Str(c.htmlBody).find("Thanks<br/>&lt;b&gt;"), std::string::npos);
    }
    EMCompose c;
    ZString error;
    // An unknown message and an empty text are refused with the same error, so both pairs share
    // one check.
    for (auto [id, text] : {std::pair{"msg-nope", "x"}, {"msg-10", ""}}) {
        EXPECT_FALSE(EMStore::BuildQuickReply(id, text, false, &c, &error));
        EXPECT_EQ(Str(error), "原邮件不存在或快速回复内容为空");
    }
    // Without a thread id on the original, the reply takes the original's message id as its
    // thread.
    S().messages.items[0].threadId = ZString();
    ASSERT_TRUE(EMStore::BuildQuickReply("msg-10", "ok", false, &c, nullptr));
    EXPECT_EQ(Str(c.threadId), "msg-10");
}

// Where a quick reply goes: Reply-To before From, the original recipients
// of the user's own message, the original To and Cc for all, never the
// user (any of her accounts, as they stand when the reply is built), and
// nowhere at all rather than to the user alone.
TEST_F(EMStoreSendBooking, QuickReplyRecipientsFollowTheReplyRule) {
    struct Case {
        const char* name;
        const char* fromName;
        const char* from;
        const char* replyTo;
        const char* to;
        const char* cc;
        const char* replyTo_; // expected To of a reply ("" = refused)
        const char* allTo;    // expected To and Cc of a reply to all
        const char* allCc;
    } cases[] = {
        {"shop notice with Reply-To", "Shop", "noreply@shop.test", "Customer Care <care@shop.test>",
         "me@x.test", "", "\"Customer Care\" <care@shop.test>",
         "\"Customer Care\" <care@shop.test>", ""},
        {"list post with Reply-To", "Poster", "poster@uni.test", "dev@lists.uni.test",
         "dev@lists.uni.test", "", "dev@lists.uni.test", "dev@lists.uni.test", ""},
        {"the user in Cc", "Bob", "bob@x.test", "", "Carl <carl@x.test>",
         "me@x.test, Dee <dee@x.test>", "\"Bob\" <bob@x.test>", "\"Bob\" <bob@x.test>",
         "\"Carl\" <carl@x.test>, \"Dee\" <dee@x.test>"},
        {"the user's own sent message", "Mia Chen", "ME@x.test", "team@x.test",
         "Xu <xu@x.test>, me@x.test", "yan@x.test", "\"Xu\" <xu@x.test>", "\"Xu\" <xu@x.test>",
         "yan@x.test"},
        {"own message copied only to others", "", "me@x.test", "", "me@x.test", "yan@x.test",
         "yan@x.test", "yan@x.test", ""},
        {"own message to herself alone", "", "me@x.test", "", "me@x.test, other@y.test", "", "", "",
         ""},
        {"Reply-To is the user", "Bob", "bob@x.test", "me@x.test", "me@x.test", "",
         "\"Bob\" <bob@x.test>", "\"Bob\" <bob@x.test>", ""},
        {"two Reply-To addresses and one twice", "Bob", "bob@x.test",
         "a@x.test, B <b@x.test>; A@X.TEST", "me@x.test", "", "a@x.test, \"B\" <b@x.test>",
         "a@x.test, \"B\" <b@x.test>", ""},
        {"the user's other account in To", "Bob", "bob@x.test", "", "other@y.test, carl@x.test",
         "BOB@x.test", "\"Bob\" <bob@x.test>", "\"Bob\" <bob@x.test>", "carl@x.test"},
        {"no sender at all", "", "", "", "me@x.test", "", "", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EMMessage& m = S().messages.items[0];
        m.fromName = Z(k.fromName);
        m.fromAddr = Z(k.from);
        m.replyTo = Z(k.replyTo);
        m.toList = Z(k.to);
        m.ccList = Z(k.cc);
        // Each row is built twice from the same message, first as a plain reply and then as a
        // reply to all.
        for (bool all : {false, true}) {
            EMCompose c;
            ZString error;
            const char* to = all ? k.allTo : k.replyTo_;
            bool built = EMStore::BuildQuickReply("msg-10", "ok", all, &c, &error);
            // An empty expected To means refusal. It must then fail with this error in both modes
            // and not produce a compose without recipients.
            if (!*to) {
                EXPECT_FALSE(built) << all;
                EXPECT_EQ(Str(error),
                          "没有可回复的收件人：除了您自己的地址，原邮件没有发件人或收件人");
                continue;
            }
            ASSERT_TRUE(built) << Str(error);
            EXPECT_EQ(Str(c.toList), to) << all;
            // A plain reply has an empty Cc in each row; allCc applies only to the reply to all.
            EXPECT_EQ(Str(c.ccList), all ? k.allCc : "") << all;
        }
    }

    // An account the user adds before answering makes its address hers.
    EMMessage& m = S().messages.items[0];
    m.fromName = Z("Bob");
    m.fromAddr = Z("bob@x.test");
    m.replyTo = ZString();
    m.toList = Z("me@x.test, new@z.test");
    m.ccList = ZString();
    EMCompose c;
    ASSERT_TRUE(EMStore::BuildQuickReply("msg-10", "ok", true, &c, nullptr));
    EXPECT_EQ(Str(c.ccList), "new@z.test");
    AddAccount("acc-3", "New@Z.test");
    ASSERT_TRUE(EMStore::BuildQuickReply("msg-10", "ok", true, &c, nullptr));
    EXPECT_EQ(Str(c.ccList), "");
}

// A Reply-To from which no address can be read counts as absent; of several
// mailboxes, those with an address are kept. python3's email package says
// which addresses each header holds (an address has a domain); the quick
// reply and the details' "reply" the composer starts from both go there,
// or to From when there are none.
const char kReadableAddresses[] = R"(
import json, sys
from email import message_from_string, policy
out = []
for block in json.load(sys.stdin):
    m = message_from_string(block + '\r\n', policy=policy.default)
    found = {}
    for h in ('Reply-To', 'To'):
        found[h] = [a.addr_spec.lower() for a in (m[h].addresses if m[h] else [])
                    if a.username and a.domain]
    out.append(found)
json.dump(out, sys.stdout)
)";

// Takes each Reply-To through both ways of starting a reply and lets python judge the original
// header and the two results alike, so the test holds no address list of its own.
TEST_F(EMStoreSendBooking, ReplyToWithoutAnAddressCountsAsAbsent) {
    const char* const replyTos[] = {
        "Customer Care",
        "\"Customer Care\"",
        "Customer Care <>",
        "Care <care>",
        "=?UTF-8?Q?Customer_Care?=",
        "undisclosed-recipients:;",
        "Customer Care, Sales <sales@shop.test>",
        "Desk, help@shop.test, Support Team",
        "Customer Care <care@shop.test>",
        // There but too long for a server: kept, so the send refuses it
        // aloud instead of the reply going to From unseen.
        "Care <careeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
        "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
        "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
        "@shop.test>",
    };
    // The order of the blocks is what the indexes below rely on: first the n Reply-To headers,
    // then for each of them a To from the quick reply and a To from the details.
    nlohmann::json blocks = nlohmann::json::array();
    for (const char* r : replyTos)
        blocks.push_back(std::string("Reply-To: ") + r + "\r\n");
    std::vector<std::string> built, detailed;
    for (const char* r : replyTos) {
        EMMessage& m = S().messages.items[0];
        m.fromName = Z("Shop");
        m.fromAddr = Z("noreply@shop.test");
        m.replyTo = Z(r);
        m.toList = Z("me@x.test");
        m.ccList = ZString();
        EMCompose c;
        ZString error;
        ASSERT_TRUE(EMStore::BuildQuickReply("msg-10", "ok", false, &c, &error)) << r << Str(error);
        blocks.push_back("To: " + Str(c.toList) + "\r\n");
        ZString detail;
        EMStore::MessageDetailJson(detail, m, true);
        nlohmann::json d = nlohmann::json::parse(Str(detail));
        std::string to;
        // Joins the addresses without their names into one header value, so that python can read
        // this result like the quick reply's.
        for (const nlohmann::json& box : d["reply"]["to"])
            to += (to.empty() ? "" : ", ") + box["address"].get<std::string>();
        blocks.push_back("To: " + to + "\r\n");
    }
    int code = -1;
    // One python run reads all the blocks and answers with one entry for each, in the same order.
    std::string out = ztest::RunPython(kReadableAddresses, blocks.dump(), &code);
    ASSERT_EQ(code, 0) << out;
    nlohmann::json read = nlohmann::json::parse(out);
    size_t n = std::size(replyTos);
    // With ten Reply-To values there must be 30 entries. A shorter answer would make the indexes
    // below run past its end.
    ASSERT_EQ(read.size(), 3 * n);
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(replyTos[i]);
        std::vector<std::string> expect = read[i]["Reply-To"];
        // Where python finds no address in the Reply-To, the reply must go to the sender. For i =
        // 1 the two results are entries 12 and 13, that is n + 2 * i and the one after it.
        if (expect.empty()) expect = {"noreply@shop.test"};
        EXPECT_EQ(read[n + 2 * i]["To"], expect) << "the quick reply";
        EXPECT_EQ(read[n + 2 * i + 1]["To"], expect) << "the details' reply";
    }
    // Checks the yardstick itself: if python took the bare name "Customer Care" for an address,
    // the fallback to From would go untested in that row.
    EXPECT_EQ(read[0]["Reply-To"].size(), 0u) << "python reads an address in a name alone";
}

// A reply to all of a mass mailing: hundreds of recipients, many of them
// twice in other letter cases across To and Cc, the user's two accounts
// among them. Each address is kept once, in first-seen order, as python's
// address reader and a case-folded set give them.
TEST_F(EMStoreSendBooking, ReplyToAllOfAMassMailingKeepsEachAddressOnce) {
    std::string to, cc;
    for (int i = 0; i < 600; i++) {
        std::string a = "u" + std::to_string(i % 450) + "@Big.test";
        if (i % 7 == 0) a = "U" + a.substr(1);
        std::string& list = i % 2 ? cc : to;
        if (!list.empty()) list += ", ";
        list += i % 3 ? a : "User " + std::to_string(i) + " <" + a + ">";
        // Puts the user's two addresses in the middle of To, in letter cases other than those of
        // her accounts, so they must be recognised and left out.
        if (i == 300) list += ", ME@x.test, other@y.TEST";
    }
    EMMessage& m = S().messages.items[0];
    m.fromName = Z("Bob");
    m.fromAddr = Z("bob@big.test");
    m.replyTo = ZString();
    m.toList = Z(to);
    m.ccList = Z(cc);
    EMCompose c;
    ASSERT_TRUE(EMStore::BuildQuickReply("msg-10", "ok", true, &c, nullptr));

    // The set starts with the sender and the user's two addresses, so what the script returns is
    // what should remain for Cc. The sender belongs in To.
    const char script[] = R"(
import json, sys
from email.utils import getaddresses
to, cc = json.load(sys.stdin)
seen = {'bob@big.test', 'me@x.test', 'other@y.test'}
out = []
for _, a in getaddresses([to, cc]):
    if a.lower() not in seen:
        seen.add(a.lower())
        out.append(a.lower())
json.dump(out, sys.stdout)
)";
    int rc = -1;
    std::string expected = ztest::RunPython(script, nlohmann::json::array({to, cc}).dump(), &rc);
    ASSERT_EQ(rc, 0) << expected;
    // The 450 different addresses fit easily in 1024 places, so the parse doesn't cut the list
    // short.
    ZString addresses[1024];
    int32_t n = EMMime::ParseAddressList(c.ccList.CStr(), addresses, nullptr, 1024);
    nlohmann::json got = nlohmann::json::array();
    for (int32_t i = 0; i < n; i++) {
        std::string a = Str(addresses[i]);
        // The script returns lower case, so the result is lowered too; the test leaves open which
        // spelling of a repeated address is kept. The cast keeps tolower within the range it is
        // defined for.
        for (char& ch : a)
            ch = char(tolower(uint8_t(ch)));
        got.push_back(a);
    }
    EXPECT_EQ(got, nlohmann::json::parse(expected));
    EXPECT_EQ(Str(c.toList), "\"Bob\" <bob@big.test>");
}

// The Reply-To that only the message file holds (the index line does not)
// is read before the reply is addressed.
TEST_F(EMStoreSendBooking, QuickReplyReadsReplyToFromTheFile) {
    EMMessage& m = S().messages.items[0];
    m.fromName = Z("Shop");
    m.fromAddr = Z("noreply@shop.test");
    m.replyTo = Z("Customer Care <care@shop.test>");
    m.toList = Z("me@x.test");
    m.ccList = ZString();
    // The message file is written before the index is saved and the store restarted. After that
    // the Reply-To can only come from the file.
    ASSERT_TRUE(EMStore::WriteMessageEml(m));
    ASSERT_TRUE(EMStore::Save());
    Restart();
    // Guards the access to index 0 in the next line, in case the restart loaded nothing.
    ASSERT_GT(S().messages.count, 0);
    EXPECT_TRUE(S().messages.items[0].replyTo.IsEmpty()) << "the index keeps no Reply-To";
    EMCompose c;
    ASSERT_TRUE(EMStore::BuildQuickReply("msg-10", "ok", false, &c, nullptr));
    EXPECT_EQ(Str(c.toList), "\"Customer Care\" <care@shop.test>");
}

// The demo's reply signature is the demo accounts' own: a real account's
// quick reply is signed with the signature chosen for that account, or
// with none (its own signature text then goes under the HTML).
TEST_F(EMStoreSendBooking, QuickReplySignsWithTheAccountsOwnSignature) {
    // Adds the demo account id beside the real acc-1, so the two kinds can be compared within one
    // store.
    AddAccount("acc-work", "demo@x.test");
    // The sender gives the quick reply an address to go to.
    AddMessage("msg-20", "acc-work").fromAddr = Z("sam@x.test");
    struct Case {
        const char* message;
        const char* replySigId;
        const char* expect;
    } cases[] = {
        {"msg-10", "", ""},
        {"msg-10", "sig-7", "sig-7"},
        {"msg-20", "", "sig-compact"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.message) + " " + k.replySigId);
        // Sets the choice on acc-1 only. The row for msg-20 leaves it empty, and that reply still
        // gets sig-compact because its message belongs to acc-work.
        S().accounts.items[0].replySigId = Z(k.replySigId);
        EMCompose c;
        ASSERT_TRUE(EMStore::BuildQuickReply(k.message, "ok", false, &c, nullptr));
        EXPECT_EQ(Str(c.signatureId), k.expect);
    }
}

// Follows a receipt from building through a failed send to a delivered one. The mark on the
// message is set only by the last step, and from then on another receipt is refused.
TEST_F(EMStoreSendBooking, ReadReceiptIsMarkedOnceDelivered) {
    EMCompose c;
    EXPECT_FALSE(EMStore::BuildReadReceipt("msg-nope", &c));
    EXPECT_FALSE(EMStore::BuildReadReceipt("", &c));
    // Passing no compose only asks whether a receipt could be built; the next line shows that
    // asking doesn't use it up.
    ASSERT_TRUE(EMStore::BuildReadReceipt("msg-10", nullptr));
    ASSERT_TRUE(EMStore::BuildReadReceipt("msg-10", &c));
    EXPECT_EQ(Str(c.toList), "sam@x.test");
    EXPECT_EQ(Str(c.subject), "已读回执 (Read Receipt): Re: RE: Hello");
    EXPECT_EQ(Str(c.references), "<m10@x.test>");
    // rfind with position 0 tests for a prefix. The text goes on after these words, so only its
    // fixed beginning is compared.
    EXPECT_EQ(Str(c.textBody).rfind("您的邮件《Re: RE: Hello》已于 ", 0), 0u);
    // Built is not sent: a send that fails must leave the request open.
    EXPECT_FALSE(S().messages.items[0].readReceiptSent);
    EMSendResult r;
    EXPECT_FALSE(BuildAndCommit(c, r, nullptr, 0)); // nothing delivered
    EXPECT_FALSE(S().messages.items[0].readReceiptSent);
    // The compose from the failed attempt is used again unchanged, as a user would retry.
    ASSERT_TRUE(BuildAndCommit(c, r)) << Str(r.error);
    EXPECT_TRUE(S().messages.items[0].readReceiptSent);
    // Looks in the index file as well, since a mark kept only in memory would allow a second
    // receipt after a restart.
    EXPECT_NE(Index().find("\"readReceiptSent\":true"), std::string::npos);
    // A second receipt would reach the sender twice.
    ZString error;
    EXPECT_FALSE(EMStore::BuildReadReceipt("msg-10", &c, &error));
    EXPECT_EQ(Str(error), "这封邮件的已读回执已发送，不再重复发送");
}

// The invitation here is one the user sent herself, so booking it has already put an event in the
// calendar, and the answer is written into the message's own file.
TEST_F(EMStoreSendBooking, InvitationAnswerIsKeptWithTheMessage) {
    EMCompose c = Compose("acc-1", "bo@x.test");
    c.attachMeetingIcs = true;
    c.meetingTitle = Z("Sync");
    EMSendResult r;
    ASSERT_TRUE(BuildAndCommit(c, r));
    std::string id = Str(r.firstSentMsgId);
    // An empty answer is refused even though the message does hold an invitation.
    EXPECT_FALSE(EMStore::RespondToInvite(id.c_str(), "", nullptr));
    EXPECT_FALSE(EMStore::RespondToInvite("msg-10", "DECLINED", nullptr)); // no invitation
    EMEvent event;
    ASSERT_TRUE(EMStore::RespondToInvite(id.c_str(), "DECLINED", &event));
    EXPECT_EQ(Str(event.rsvp), "DECLINED");
    Restart();
    nlohmann::json mail = ReadMail({ReadFile(Path("eml/" + id + ".eml"))});
    // The calendar part in the stored file has turned into a REPLY and still has the meeting's
    // title.
    EXPECT_EQ(mail[0]["ics"]["method"], "REPLY");
    EXPECT_EQ(mail[0]["ics"]["summary"], "Sync");
    EXPECT_EQ(S().events.items[0].rsvp.Compare("DECLINED"), 0);
}

// An invitation from outside (as a sync or an import brings it) has no
// event in the calendar: the answer adds the event read from it, once,
// and a second copy of the invitation answers the same event; the
// message files stay as they came.
TEST_F(EMStoreSendBooking, InvitationFromOutsideIsAddedToTheCalendarAndAnswered) {
    // The UID is what the event and both copies of the mail have in common. The method REQUEST
    // marks the calendar part as an invitation.
    const std::string invitation =
        "From: Carol <carol@x.test>\r\nTo: Mia <me@x.test>\r\nSubject: Design review\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n"
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
        "UID:review-1@x.test\r\nSUMMARY:Design review\r\nLOCATION:Room 4\r\n"
        "DTSTART:20261220T090000Z\r\nDTEND:20261220T100000Z\r\n"
        "ORGANIZER:mailto:carol@x.test\r\n"
        "ATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:me@x.test\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    WriteFile(Path("invite.eml"), invitation);
    EMMessage first, second;
    ZString error;
    ASSERT_TRUE(
        EMStore::ImportEmlToFolder(Path("invite.eml").c_str(), "acc-1", "INBOX", &first, &error))
        << Str(error);
    // Importing the same file again gives a second message with its own id, which stands for a
    // duplicate of the invitation.
    ASSERT_TRUE(
        EMStore::ImportEmlToFolder(Path("invite.eml").c_str(), "acc-1", "INBOX", &second, &error))
        << Str(error);
    // Importing alone adds nothing to the calendar; the event comes with the first answer.
    ASSERT_EQ(S().events.count, 0);

    EMEvent event;
    ASSERT_TRUE(EMStore::RespondToInvite(first.id.CStr(), "ACCEPTED", &event));
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(event.uid), "review-1@x.test");
    EXPECT_EQ(Str(event.title), "Design review");
    EXPECT_EQ(Str(event.location), "Room 4");
    EXPECT_EQ(Str(event.organizer), "carol@x.test");
    // 2026-12-20 09:00:00 UTC in seconds, the DTSTART of the invitation; the Z there means that no
    // local time zone is applied.
    EXPECT_EQ(event.startSec, 1797757200);
    EXPECT_EQ(Str(event.rsvp), "ACCEPTED");
    // Answering through the second copy changes the answer of the existing event from ACCEPTED to
    // TENTATIVE; the count stays at 1.
    ASSERT_TRUE(EMStore::RespondToInvite(second.id.CStr(), "TENTATIVE", &event));
    EXPECT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(event.rsvp), "TENTATIVE");

    Restart();
    ASSERT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(S().events.items[0].rsvp), "TENTATIVE");
    // first and second are what the imports returned, from before the answers. Only their ids are
    // used here, and the current records are looked up to see that both now point at the one
    // event.
    for (const EMMessage* m : {&first, &second}) {
        EMMessage kept;
        ASSERT_TRUE(EMStore::FindMessage(m->id.CStr(), &kept));
        EXPECT_EQ(Str(kept.calendarEventId), Str(S().events.items[0].id));
    }
    // The messages keep their files as they came.
    for (const EMMessage* m : {&first, &second})
        EXPECT_EQ(ReadFile(Path("eml/" + Str(m->id) + ".eml")), invitation);
    // The answer stays the one recorded when asked again.
    ASSERT_TRUE(EMStore::RespondToInvite(first.id.CStr(), "DECLINED", &event));
    // The new answer through the first copy replaces the TENTATIVE given through the second, and
    // does so after a restart without adding another event.
    EXPECT_EQ(S().events.count, 1);
    EXPECT_EQ(Str(S().events.items[0].rsvp), "DECLINED");
}

} // namespace
