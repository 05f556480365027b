// The POP3 client engine against a real dovecot started for this suite.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Pop3Support.h"
#include "ZPOP3Client.h"
#include "ZSASL.h"
#include "ZTestDovecot.h"

namespace {

const char kUser[] = "alice";
// The space matters: the password has to travel as the rest of the PASS line, not as a single
// word.
const char kPassword[] = "s3cret pass";

// Stored as Maildir files, in this order: dot lines, a message without a
// final line end, bare LFs before dots, an empty body.
const std::vector<std::string>& Stored() {
    // Built once and used both for the files on disk and for the expected replies; entry i is
    // message i + 1.
    static const std::vector<std::string> m = {
        "Subject: dots\r\n\r\n.\r\n..\r\n.x\r\n...\r\nend\r\n",
        "Subject: no final\r\n\r\nlast line without CR LF",
        "Subject: bare\n\nline one\n.dot after LF\n..two\r\nend\r\n",
        "Subject: empty\r\n\r\n",
    };
    return m;
}

// dovecot sends every line ending as CR LF; LIST counts those octets.
std::string WithCrLf(const std::string& stored) {
    std::string out;
    for (size_t i = 0; i < stored.size(); i++) {
        // A CR goes in only before a LF that lacks one: "a\nb\r\n" becomes "a\r\nb\r\n". The test
        // for i == 0 keeps the look back inside the string.
        if (stored[i] == '\n' && (i == 0 || stored[i - 1] != '\r')) out += '\r';
        out += stored[i];
    }
    return out;
}

// What a client should get: the message ends with a line end.
std::string AsSent(const std::string& stored) {
    std::string out = WithCrLf(stored);
    // The size is tested first because substr would throw when size() - 2 wraps around on a
    // shorter string.
    if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n") out += "\r\n";
    return out;
}

ztest::ServerSpec Spec() {
    ztest::DovecotOptions o;
    o.protocols = {"pop3"};
    o.users = {{kUser, kPassword}};
    ztest::ServerSpec spec = ztest::DovecotSpec(o);
    for (const char* f : {"mail/alice", "mail/alice/Maildir", "mail/alice/Maildir/new",
                          "mail/alice/Maildir/cur", "mail/alice/Maildir/tmp"})
        spec.folders.push_back(f);
    // The names count up with i, as in 1000000002.m2.test, and the tests rely on dovecot numbering
    // the messages in that order. From the eleventh file on the number would gain a digit.
    for (size_t i = 0; i < Stored().size(); i++)
        spec.files.push_back({"mail/alice/Maildir/new/100000000" + std::to_string(i) + ".m" +
                                  std::to_string(i) + ".test",
                              Stored()[i]});
    return spec;
}

// One server serves all tests of the suite, while each test opens its own sessions to it.
class ZPOP3DovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new ztest::TestServer;
        s_error = new std::string;
        // The result is not looked at here; s_error keeps the reason for SetUp to print.
        s_server->Start(Spec(), s_error);
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_error;
        s_server = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a server that
    // did not start.
    void SetUp() override { ASSERT_TRUE(s_server->Running()) << *s_error; }

    // ASSERT macros return from the function they stand in without a value, so this helper has to
    // return void.
    void Open(pop3test::Session& s) {
        std::string error;
        ASSERT_TRUE(s.Connect(s_server->Port(), &error)) << error;
        ASSERT_EQ(s.Read(), ZPOP3Client::kGreeting) << s.lastRaw;
    }

    static ztest::TestServer* s_server;
    static std::string* s_error;
};

ztest::TestServer* ZPOP3DovecotTest::s_server;
std::string* ZPOP3DovecotTest::s_error;

TEST_F(ZPOP3DovecotTest, LoginsAndWrongPasswords) {
    // A login ends with result 3 in state 2, a refusal with 4 in state 1. The wrong passwords
    // differ just in the case of the last letter, so a comparison that ignores case would show.
    struct Row {
        const char* how;
        const char* password;
        int result;
        uint32_t state;
    } rows[] = {
        {"USER", kPassword, 3, 2},     {"USER", "s3cret pasS", 4, 1},
        {"PLAIN", kPassword, 3, 2},    {"PLAIN", "s3cret pasS", 4, 1},
        {"LOGIN", kPassword, 3, 2},    {"LOGIN", "s3cret pasS", 4, 1},
        {"CRAM-MD5", kPassword, 3, 2}, {"XOAUTH2", "not a token", 4, 1},
    };
    for (const Row& row : rows) {
        pop3test::Session s;
        Open(s);
        // A std::string makes the == below compare text and not pointers.
        std::string how = row.how;
        int r;
        if (how == "USER") {
            ASSERT_TRUE(s.Send(s.client.User(kUser)));
            // USER gets +OK in both rows; the verdict comes with the reply to PASS.
            ASSERT_EQ(s.Read(), ZPOP3Client::kOk);
            ASSERT_TRUE(s.Send(s.client.Pass(row.password)));
            r = s.Read();
        } else if (how == "PLAIN") {
            ZString initial = ZSASL::PlainResponse(kUser, row.password, nullptr);
            ASSERT_TRUE(s.Send(s.client.Auth("PLAIN", initial.CStr())));
            r = s.Read();
        } else if (how == "XOAUTH2") {
            // This builder takes no engine, so Auth is called afterwards to make AUTH the pending
            // command, and its bytes are dropped.
            ASSERT_TRUE(s.Send(ZBuildAuthXoauth2Command(kUser, row.password)));
            s.client.Auth("XOAUTH2", nullptr); // what the line above sent
            r = s.Read();
        } else {
            ASSERT_TRUE(s.Send(s.client.Auth(row.how, nullptr)));
            int step = 0;
            // Answers challenges until another result comes, which is the verdict. LOGIN is asked
            // twice, first for the user and then for the password, which step tells apart;
            // CRAM-MD5 computes its answer from the challenge text.
            while ((r = s.Read()) == ZPOP3Client::kContinuation) {
                const char* challenge = s.client.StatusText().CStr();
                ZString answer = how == "LOGIN"
                                     ? ZSASL::LoginResponse(step++ == 0 ? kUser : row.password)
                                     : ZSASL::CramMd5Response(kUser, row.password, challenge);
                ASSERT_TRUE(s.Send(s.client.ContinuationLine(answer.CStr())));
            }
        }
        EXPECT_EQ(r, row.result) << how << " " << s.client.StatusText().CStr();
        EXPECT_EQ(s.client.State(), row.state) << how;
    }
}

// A whole session; every RETR reply is then fed again whole, cut at every
// offset and byte by byte, and must give the same body.
TEST_F(ZPOP3DovecotTest, SessionAndRecordedRetrRepliesHoweverSplit) {
    pop3test::Session s;
    Open(s);
    ASSERT_TRUE(s.Send(s.client.Capa()));
    ASSERT_EQ(s.Read(), ZPOP3Client::kMultiLine) << s.lastRaw;
    EXPECT_NE(pop3test::Str(s.client.Body()).find("UIDL\r\n"), std::string::npos);
    ASSERT_TRUE(s.Send(s.client.User(kUser)));
    ASSERT_EQ(s.Read(), ZPOP3Client::kOk);
    ASSERT_TRUE(s.Send(s.client.Pass(kPassword)));
    ASSERT_EQ(s.Read(), ZPOP3Client::kOk);
    ASSERT_TRUE(s.Send(s.client.Stat()));
    ASSERT_EQ(s.Read(), ZPOP3Client::kOk);
    EXPECT_EQ(std::string(s.client.StatusText().CStr()).substr(0, 2), "4 ");
    ASSERT_TRUE(s.Send(s.client.List()));
    ASSERT_EQ(s.Read(), ZPOP3Client::kMultiLine);
    // Copied because the replies that follow replace the body, and each RETR below is compared
    // with this listing.
    std::string list = pop3test::Str(s.client.Body());
    ASSERT_TRUE(s.Send(s.client.Uidl()));
    ASSERT_EQ(s.Read(), ZPOP3Client::kMultiLine);
    EXPECT_EQ(pop3test::Str(s.client.Body()).substr(0, 2), "1 ");
    std::vector<std::string> raws;
    for (int n = 1; n <= 4; n++) {
        ASSERT_TRUE(s.Send(s.client.Retr(n)));
        ASSERT_EQ(s.Read(), ZPOP3Client::kMultiLine) << n;
        std::string expected = AsSent(Stored()[size_t(n - 1)]);
        EXPECT_EQ(pop3test::Str(s.client.Body()), expected) << n;
        // The listed size leaves out the line end added for sending: message 2 is listed with 44
        // octets, but its body arrives with 46 bytes.
        std::string octets = std::to_string(WithCrLf(Stored()[size_t(n - 1)]).size());
        EXPECT_NE(list.find(std::to_string(n) + " " + octets + "\r\n"), std::string::npos) << list;
        raws.push_back(s.lastRaw);
    }
    // There are four messages, so 9 must be refused, and the body of message 4 must not linger.
    ASSERT_TRUE(s.Send(s.client.Retr(9)));
    EXPECT_EQ(s.Read(), ZPOP3Client::kErr);
    EXPECT_EQ(s.client.Body().Size(), 0);
    ASSERT_TRUE(s.Send(s.client.Quit()));
    EXPECT_EQ(s.Read(), ZPOP3Client::kOk);
    EXPECT_EQ(s.client.State(), 3u);

    // The session is closed by now; the recorded bytes are replayed to new engines without the
    // server.
    for (size_t i = 0; i < raws.size(); i++) {
        pop3test::Outcome whole = pop3test::FeedRetr(raws[i], {});
        EXPECT_EQ(whole.result, ZPOP3Client::kMultiLine);
        // The uncut replay is checked against the stored message first, since CheckEverySplit only
        // compares the cuts with that replay.
        EXPECT_EQ(whole.body, AsSent(Stored()[i]));
        EXPECT_EQ(pop3test::CheckEverySplit(raws[i]), "") << raws[i];
    }
}

} // namespace
