// The engines and ZSASL against a real dovecot started for this suite.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ImapReplay.h"
#include "ImapSession.h"
#include "ZBytes.h"
#include "ZIMAPClient.h"
#include "ZRandom.h"
#include "ZSASL.h"
#include "ZTestDovecot.h"

namespace {

const char kUser[] = "alice";
// The space and the quotes make LOGIN depend on correct quoting, while the SASL mechanisms take
// the password as it is.
const char kPassword[] = "s3cret \"pass\"";

// One server is shared by the tests of this suite, which therefore see each other's mailbox
// changes. Each test opens its own sessions.
class ZIMAPDovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ztest::DovecotOptions o;
        o.users = {{kUser, kPassword}};
        s_server = new ztest::TestServer;
        s_error = new std::string;
        // A failed start cannot fail a test from here, so the message is kept and SetUp reports it
        // for each test.
        s_server->Start(ztest::DovecotSpec(o), s_error);
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_error;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->Running()) << *s_error; }

    // A session past the greeting.
    void Open(imaptest::Session& s) {
        // Leaves the session in state kNotAuthenticated with the greeting's bytes still in
        // lastRaw. Commands built before this would be null. A failed assertion returns from this
        // helper, not from the test that called it.
        std::string error;
        ASSERT_TRUE(s.Connect(s_server->Port(), &error)) << error;
        ASSERT_EQ(s.Read(), ZIMAPClient::kGreeting) << s.lastRaw;
    }

    static ztest::TestServer* s_server;
    static std::string* s_error;
};

ztest::TestServer* ZIMAPDovecotTest::s_server;
std::string* ZIMAPDovecotTest::s_error;

std::string Nonce() {
    // 18 bytes divide evenly by three, so the result is 24 characters without padding. Base64 has
    // no comma, which separates the fields of a SCRAM message.
    uint8_t random[18];
    ZRandom::Fill(random, sizeof random);
    return ZBytes::FromData(random, sizeof random).ToBase64().CStr();
}

// Runs one AUTHENTICATE exchange; *serverProved tells whether a SCRAM
// server-final message verified.
int Authenticate(imaptest::Session& s, const std::string& mech, const char* password,
                 bool* serverProved) {
    *serverProved = false;
    // Carries the exchange from the first message through the final one to the server's proof, so
    // it must outlive the loop.
    ZSASL scram;
    int r;
    if (mech == "PLAIN") {
        ZString initial = ZSASL::PlainResponse(kUser, password, nullptr);
        s.Send(s.client.Authenticate("PLAIN", initial.CStr()));
        return s.Read();
    }
    if (mech == "SCRAM-SHA-256") {
        ZString first = ZSASL::ScramClientFirst(scram, kUser, Nonce().c_str());
        s.Send(s.client.Authenticate("SCRAM-SHA-256", first.CStr()));
    } else {
        // No initial response, so LOGIN and CRAM-MD5 begin with a challenge from the server.
        s.Send(s.client.Authenticate(mech.c_str(), nullptr));
    }
    // Answers continuations until a tagged result or a failure ends the loop. LOGIN sends the user
    // at step 0 and the password after that; SCRAM sends its proof at step 0 and checks the
    // server's at step 1. That check sets no answer, so the reply carries no data and just lets
    // the server go on to its tagged line.
    for (int step = 0; (r = s.Read()) == ZIMAPClient::kContinuation; step++) {
        const char* challenge = s.client.StatusText().CStr();
        ZString answer;
        if (mech == "LOGIN") {
            answer = ZSASL::LoginResponse(step == 0 ? kUser : password);
        } else if (mech == "CRAM-MD5") {
            answer = ZSASL::CramMd5Response(kUser, password, challenge);
        } else if (step == 0) {
            answer = ZSASL::ScramClientFinal(scram, challenge, password);
        } else {
            *serverProved = ZSASL::ScramVerifyServerFinal(scram, challenge);
        }
        // An answer the engine refuses becomes null bytes, which Send reports as false.
        if (!s.Send(s.client.ContinuationLine(answer.CStr()))) return ZIMAPClient::kFailed;
    }
    return r;
}

TEST_F(ZIMAPDovecotTest, SaslMechanismsLogInAndWrongPasswordsAreRefused) {
    const char* mechanisms[] = {"PLAIN", "LOGIN", "CRAM-MD5", "SCRAM-SHA-256"};
    for (const char* mech : mechanisms) {
        imaptest::Session good;
        Open(good);
        bool proved = false;
        EXPECT_EQ(Authenticate(good, mech, kPassword, &proved), ZIMAPClient::kOk)
            << mech << " " << good.client.StatusText().CStr();
        EXPECT_EQ(good.client.State(), ZIMAPClient::kAuthenticated) << mech;
        // SCRAM is the one mechanism here in which the server also proves that it knows the
        // password.
        EXPECT_EQ(proved, std::string(mech) == "SCRAM-SHA-256") << mech;

        // A new session, because the first is already authenticated. The wrong password differs in
        // the case of one letter.
        imaptest::Session bad;
        Open(bad);
        EXPECT_EQ(Authenticate(bad, mech, "s3cret \"pasS\"", &proved), ZIMAPClient::kNo) << mech;
        EXPECT_FALSE(proved) << mech;
        EXPECT_EQ(bad.client.State(), ZIMAPClient::kNotAuthenticated) << mech;
    }
}

TEST_F(ZIMAPDovecotTest, AuthenticatePlainLineIsAccepted) {
    imaptest::Session s;
    Open(s);
    ZBytes line = ZIMAPBuildAuthenticatePlain("x1", kUser, kPassword, nullptr);
    ASSERT_TRUE(s.Send(line));
    // Read from the socket directly: the line was built outside the client engine, which has no
    // open tag x1 and would treat the answer as a failure.
    uint8_t buf[4096];
    int n = s.socket.Receive(buf, sizeof buf, 10000);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "x1 OK ");
}

// Login does not quote, so the caller supplies the outer quotes and a backslash before each inner
// one. Without them the space would split the password in two.
TEST_F(ZIMAPDovecotTest, LoginTakesQuotedCredentials) {
    const char* passwords[] = {"\"s3cret \\\"pass\\\"\"", "\"s3cret \\\"pasS\\\"\""};
    int expected[] = {ZIMAPClient::kOk, ZIMAPClient::kNo};
    for (int i = 0; i < 2; i++) {
        imaptest::Session s;
        Open(s);
        ASSERT_TRUE(s.Send(s.client.Login(kUser, passwords[i])));
        EXPECT_EQ(s.Read(), expected[i]) << passwords[i];
        EXPECT_EQ(s.client.State(),
                  i == 0 ? ZIMAPClient::kAuthenticated : ZIMAPClient::kNotAuthenticated);
    }
}

// Messages whose bodies hold CR LF pairs, "* " lines and a tag-like line.
std::vector<std::string> Messages() {
    // The second body is the trap: A007 is the tag of the later FETCH, and {5} at a line end looks
    // like another announcement. The third makes one literal of more than 3000 bytes.
    return {
        "From: a@example.com\r\nSubject: one\r\n\r\nfirst body\r\n",
        "From: b@example.com\r\nSubject: two\r\n\r\n* 1 EXISTS\r\nA007 OK not the end\r\n{5}\r\n",
        "From: c@example.com\r\nSubject: three\r\n\r\n" + std::string(3000, 'z') + "\r\n",
    };
}

// A conversation recorded live, then replayed into fresh engines whole,
// cut at every offset and byte by byte: the results must match the live ones.
TEST_F(ZIMAPDovecotTest, RecordedResponsesGiveTheSameResultsHoweverSplit) {
    // Both vectors grow together: entry i of live is the outcome of step i.
    std::vector<imaptest::Step> steps;
    std::vector<imaptest::Outcome> live;
    imaptest::Session s;
    // The outcome is captured with result 0, and the caller then fills in the real one.
    auto step = [&](std::function<ZBytes(ZIMAPClient&)> send, const std::string& raw) {
        steps.push_back({send, raw});
        live.push_back(imaptest::Capture(s.client, 0));
    };
    // Runs the builder on the live client now and stores it to run again on fresh engines. A
    // builder must therefore depend on the client it is given and on nothing that changes between
    // runs.
    auto exchange = [&](std::function<ZBytes(ZIMAPClient&)> send) {
        ZBytes bytes = send(s.client);
        ASSERT_TRUE(s.Send(bytes));
        int r = s.Read();
        step(send, s.lastRaw);
        live.back().result = r;
    };
    Open(s);
    step(nullptr, s.lastRaw);
    live.back().result = ZIMAPClient::kGreeting;

    exchange([](ZIMAPClient& c) { return c.Authenticate("CRAM-MD5", nullptr); });
    ASSERT_EQ(live.back().result, ZIMAPClient::kContinuation);
    // The challenge is read from the client passed in, so a replay finds the recorded one there
    // and builds the same answer.
    exchange([](ZIMAPClient& c) {
        ZString answer = ZSASL::CramMd5Response(kUser, kPassword, c.StatusText().CStr());
        return c.ContinuationLine(answer.CStr());
    });
    ASSERT_EQ(live.back().result, ZIMAPClient::kOk);
    for (const std::string& m : Messages()) {
        // The message is captured by value because the stored builder outlives this loop. The size
        // announced excludes the CR LF sent after the literal.
        exchange([m](ZIMAPClient& c) { return c.Append("INBOX", "\\Seen", uint32_t(m.size())); });
        ASSERT_EQ(live.back().result, ZIMAPClient::kContinuation);
        // The literal and the CR LF that ends the command.
        exchange([m](ZIMAPClient& c) {
            return ZBytes::FromData((m + "\r\n").data(), uint32_t(m.size() + 2));
        });
        ASSERT_EQ(live.back().result, ZIMAPClient::kOk) << s.client.StatusText().CStr();
    }
    exchange([](ZIMAPClient& c) { return c.Select("INBOX"); });
    ASSERT_EQ(live.back().result, ZIMAPClient::kOk);
    exchange([](ZIMAPClient& c) { return c.List("", "*"); });
    exchange([](ZIMAPClient& c) { return c.Fetch("1:3", "(UID FLAGS BODY.PEEK[])"); });
    ASSERT_EQ(live.back().result, ZIMAPClient::kOk);
    exchange([](ZIMAPClient& c) { return c.Search("ALL"); });
    exchange([](ZIMAPClient& c) { return c.Fetch("9", "BODY[]"); });
    exchange([](ZIMAPClient& c) { return c.Command("BOGUS", nullptr); });
    EXPECT_EQ(live.back().result, ZIMAPClient::kBad);
    exchange([](ZIMAPClient& c) { return c.Logout(); });
    EXPECT_EQ(live.back().result, ZIMAPClient::kOk);
    EXPECT_EQ(s.client.State(), ZIMAPClient::kLoggedOut);

    // The FETCH lines carry each message exactly, after its announcement.
    const imaptest::Outcome& fetch = live[11];
    // Index 11: the greeting is 0, authentication 1 and 2, three appends of two steps 3 to 8,
    // SELECT 9 and LIST 10.
    ASSERT_EQ(fetch.lines.size(), 3u) << imaptest::Describe({fetch});
    for (size_t i = 0; i < 3; i++) {
        std::string m = Messages()[i];
        // The first message has 49 bytes, so its body starts right behind "{49}", the CR LF having
        // been removed when the literal was joined to its line.
        std::string announce = "{" + std::to_string(m.size()) + "}";
        size_t at = fetch.lines[i].find(announce);
        ASSERT_NE(at, std::string::npos) << fetch.lines[i];
        EXPECT_EQ(fetch.lines[i].substr(at + announce.size(), m.size()), m);
        EXPECT_EQ(fetch.lines[i].substr(0, 2), std::to_string(i + 1) + " ");
    }
    // First the responses whole, then cut. Comparing descriptions makes a mismatch readable.
    EXPECT_EQ(imaptest::Describe(imaptest::Replay(steps, {})), imaptest::Describe(live));
    EXPECT_EQ(imaptest::CheckEverySplit(steps), "");
}

} // namespace
