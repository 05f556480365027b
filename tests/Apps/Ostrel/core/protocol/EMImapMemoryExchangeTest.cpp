/*
 * Runs an IMAP client against an in-memory server through EMImapMemoryExchange and checks both the
 * client's results and the transcript. The client builds a command, Step carries it to the server
 * and the reply back, and each line passed is appended to the caller's transcript string. Greet
 * has to come before the first command. The first test walks a full session from login to logout,
 * while the second covers a refused login, a command that is not sent and a line that gets no
 * reply.
 */
#include "EMImapMemoryExchange.h"

#include "ZTestText.h"
#include <gtest/gtest.h>
#include <string>

namespace {

ZBytes Bytes(const std::string& s) {
    return ZBytes::FromData(s.data(), uint32_t(s.size()));
}

using ztest::Str;

// Three seeded messages fetched the way the demo sync does it; the
// transcript is checked byte for byte.
TEST(EMImapMemoryExchangeTest, SeededMessagesAndTranscript) {
    // Longer than the transcript's line limit, so the log shows 180 characters and "[+70 bytes]"
    // while the client must still receive all 250.
    std::string long250 = std::string(250, 'L');
    std::string messages[] = {
        "Subject: one\r\n\r\nHello\r\n",
        "Subject: two\r\n\r\n* 9 EXISTS\r\nA005 OK\r\n",
        "Subject: three\r\n\r\n" + long250 + "\r\n",
    };
    // The string already holds a line, which must stay in front: the exchange appends to this
    // object, so it has to outlive x. The second constructor argument is the secret to mask, hence
    // "LOGIN alice ********" below.
    ZString transcript = ZString::FromCString("P: [SOCKS5] Connect proxy:1080 -> imap:993\n");
    EMImapMemoryExchange x(transcript, "s3cret");
    x.Server().SetCredentials("alice", "s3cret");
    for (const std::string& m : messages)
        x.Server().AddMessage(Bytes(m));

    ZIMAPClient& c = x.Client();
    ASSERT_EQ(x.Greet(), ZIMAPClient::kGreeting);
    ZBytes command = c.Login("alice", "s3cret");
    bool answered = false;
    ASSERT_EQ(x.Step(command, &answered), ZIMAPClient::kOk);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(command.IsNull()); // wiped and dropped once the server had it
    command = c.Select("INBOX");
    ASSERT_EQ(x.Step(command, &answered), ZIMAPClient::kOk);
    EXPECT_EQ(c.State(), ZIMAPClient::kSelected);
    EXPECT_STREQ(c.UntaggedLine(0).CStr(), "3 EXISTS");
    command = c.Search("ALL");
    ASSERT_EQ(x.Step(command, &answered), ZIMAPClient::kOk);
    // IMAP message numbers start at 1, the array at 0. With login, select and search before them,
    // the fetches get tags A004 to A006. The second message contains "A005 OK", the tag of its own
    // fetch, so the client must count the literal's bytes and not look for reply lines inside it.
    // An extra command earlier would shift the tags and lose this case.
    for (int n = 1; n <= 3; n++) {
        command = c.Fetch(std::to_string(n).c_str(), "BODY[]");
        ASSERT_EQ(x.Step(command, &answered), ZIMAPClient::kOk);
        // The count covers the last command only, and the "* 9 EXISTS" inside the second body must
        // not add to it.
        ASSERT_EQ(c.UntaggedCount(), 1);
        std::string head =
            std::to_string(n) + " FETCH (BODY[] {" + std::to_string(messages[n - 1].size()) + "}";
        // The line break after the {size} mark is dropped and the literal is joined in place. The
        // first message is 12 + 4 + 5 + 2 = 23 bytes, which gives {23}.
        EXPECT_EQ(Str(c.UntaggedLine(0)), head + messages[n - 1] + ")");
    }
    command = c.Fetch("4", "BODY[]");
    EXPECT_EQ(x.Step(command, &answered), ZIMAPClient::kNo);
    command = c.Logout();
    EXPECT_EQ(x.Step(command, &answered), ZIMAPClient::kOk);
    EXPECT_EQ(c.State(), ZIMAPClient::kLoggedOut);

    // Each CR LF becomes one LF here, and text inside a literal is logged line by line with the
    // same "S: " prefix.
    EXPECT_EQ(Str(transcript), "P: [SOCKS5] Connect proxy:1080 -> imap:993\n"
                               "S: * OK IMAP4rev1 server ready\n"
                               "C: A001 LOGIN alice ********\n"
                               "S: A001 OK LOGIN completed\n"
                               "C: A002 SELECT INBOX\n"
                               "S: * 3 EXISTS\n"
                               "S: * 0 RECENT\n"
                               "S: * OK [UIDVALIDITY 1] ok\n"
                               "S: A002 OK [READ-WRITE] SELECT completed\n"
                               "C: A003 SEARCH ALL\n"
                               "S: A003 OK SEARCH completed\n"
                               "C: A004 FETCH 1 BODY[]\n"
                               "S: * 1 FETCH (BODY[] {23}\n"
                               "S: Subject: one\n"
                               "S: \n"
                               "S: Hello\n"
                               "S: )\n"
                               "S: A004 OK FETCH completed\n"
                               "C: A005 FETCH 2 BODY[]\n"
                               "S: * 2 FETCH (BODY[] {37}\n"
                               "S: Subject: two\n"
                               "S: \n"
                               "S: * 9 EXISTS\n"
                               "S: A005 OK\n"
                               "S: )\n"
                               "S: A005 OK FETCH completed\n"
                               "C: A006 FETCH 3 BODY[]\n"
                               "S: * 3 FETCH (BODY[] {270}\n"
                               "S: Subject: three\n"
                               "S: \n"
                               "S: " +
                                   std::string(180, 'L') +
                                   " ... [+70 bytes]\n"
                                   "S: )\n"
                                   "S: A006 OK FETCH completed\n"
                                   "C: A007 FETCH 4 BODY[]\n"
                                   "S: A007 NO no such message\n"
                                   "C: A008 LOGOUT\n"
                                   "S: * BYE logging out\n"
                                   "S: A008 OK LOGOUT completed\n");
}

TEST(EMImapMemoryExchangeTest, RefusalsAndMissingReplies) {
    ZString transcript;
    EMImapMemoryExchange x(transcript, "pw");
    x.Server().SetCredentials("alice", "pw");
    ASSERT_EQ(x.Greet(), ZIMAPClient::kGreeting);
    ZBytes command = x.Client().Login("alice", "wrong");
    bool answered = false;
    // A refusal is still a reply: kNo comes with answered set to true, which tells it apart from
    // the failures below.
    EXPECT_EQ(x.Step(command, &answered), ZIMAPClient::kNo);
    EXPECT_TRUE(answered);
    EXPECT_STREQ(x.Client().StatusText().CStr(), "[AUTHENTICATIONFAILED] login failed");
    // A line break in the password would end the command early, so nothing usable is sent.
    // answered is still true from the login before, so Step itself must reset it.
    ZBytes refused = x.Client().Login("alice", "p\nw");
    EXPECT_EQ(x.Step(refused, &answered), ZIMAPClient::kFailed);
    EXPECT_FALSE(answered);
    // A line the server cannot read gets no reply.
    ZBytes broken = Bytes(" \r\n");
    // The line has no tag to answer to; the server goes to its error state, and the client sees a
    // failure without a reply.
    EXPECT_EQ(x.Step(broken, &answered), ZIMAPClient::kFailed);
    EXPECT_FALSE(answered);
    EXPECT_EQ(x.Server().State(), ZIMAPServer::kError);
}

} // namespace
