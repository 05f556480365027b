/*
 * Tests the SMTP client in three layers: the builders that turn arguments into command lines, the
 * reply parser, and the engine that takes one server reply at a time and produces the next
 * command. A builder refuses bad input with a null ZBytes. The engine needs an accepted envelope
 * first, then moves through numbered states, and a wrong or malformed reply puts it into an error
 * state. The last test joins it to the server engine in memory, feeding the output of one to the
 * other.
 */
#include "ZSMTPClient.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "SmtpSupport.h"
#include "ZSASL.h"
#include "ZSMTPServer.h"

namespace {

using smtptest::Bytes;
using smtptest::Str;

TEST(ZSMTPClientTest, LineBuilders) {
    // The expected base64 comes from ZSASL, whose own tests check its content. The rows below
    // check what is put around it: the verb, the blank and the CR LF.
    std::string plain = ZSASL::PlainResponse("u", "p w", nullptr).CStr();
    std::string plainAs = ZSASL::PlainResponse("u", "p w", "admin").CStr();
    std::string cram =
        ZSASL::CramMd5Response("tim", "tanstaaftanstaaf",
                               "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+")
            .CStr();
    // An empty argument is left out like a null one, so no blank trails the verb. A null or empty
    // sender gives the empty path <>. A size of 0 adds no SIZE parameter, as the SMTPUTF8 row with
    // 0 shows. An empty LOGIN user or password is sent as a bare CR LF.
    struct Row {
        ZBytes line;
        std::string text;
    } rows[] = {
        {ZSMTPClient::BuildCommand("STARTTLS", nullptr), "STARTTLS\r\n"},
        {ZSMTPClient::BuildCommand("VRFY", ""), "VRFY\r\n"},
        {ZSMTPClient::BuildCommand("VRFY", "bob"), "VRFY bob\r\n"},
        {ZSMTPClient::BuildEhlo("ostrel.client"), "EHLO ostrel.client\r\n"},
        {ZSMTPClient::BuildAuthPlain(nullptr, "u", "p w"), "AUTH PLAIN " + plain + "\r\n"},
        {ZSMTPClient::BuildAuthPlain("admin", "u", "p w"), "AUTH PLAIN " + plainAs + "\r\n"},
        {ZSMTPClient::BuildAuthLogin(), "AUTH LOGIN\r\n"},
        {ZSMTPClient::BuildLoginUser("alice"), "YWxpY2U=\r\n"},
        {ZSMTPClient::BuildLoginUser(""), "\r\n"},
        {ZSMTPClient::BuildLoginPassword("s3cret"), "czNjcmV0\r\n"},
        {ZSMTPClient::BuildLoginPassword(""), "\r\n"},
        {ZSMTPClient::BuildCramMd5Response(
             "tim", "tanstaaftanstaaf", "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"),
         cram + "\r\n"},
        {ZSMTPClient::BuildMailFrom("a@b.c"), "MAIL FROM:<a@b.c>\r\n"},
        {ZSMTPClient::BuildMailFrom(nullptr), "MAIL FROM:<>\r\n"},
        {ZSMTPClient::BuildMailFrom(""), "MAIL FROM:<>\r\n"},
        {ZSMTPClient::BuildMailFrom("a@b.c", 42), "MAIL FROM:<a@b.c> SIZE=42\r\n"},
        {ZSMTPClient::BuildMailFrom("j\xC3\xB6rg@b.c", 0, true),
         "MAIL FROM:<j\xC3\xB6rg@b.c> SMTPUTF8\r\n"},
        {ZSMTPClient::BuildMailFrom("a@b.c", 42, true), "MAIL FROM:<a@b.c> SIZE=42 SMTPUTF8\r\n"},
        {ZSMTPClient::BuildRcptTo("x@y.z"), "RCPT TO:<x@y.z>\r\n"},
        {ZSMTPClient::BuildData(), "DATA\r\n"},
        {ZSMTPClient::BuildQuit(), "QUIT\r\n"},
        {ZSMTPClient::BuildLine(nullptr, "text"), "text\r\n"},
        {ZSMTPClient::BuildLine("C: ", "text"), "C: text\r\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Str(row.line), row.text);
    // Also guards the CRAM-MD5 row above: if ZSASL returned an empty string, that row would expect
    // just a CR LF and could pass without an answer in it.
    EXPECT_EQ(cram.substr(0, 4), "dGlt"); // "tim" in base64, RFC 2195's example
}

TEST(ZSMTPClientTest, RefusedBuilders) {
    // A CR or LF in an argument would end the line early and let the rest go out as a command of
    // its own, as "host\r\nMAIL FROM:<x>" would. Angle brackets are refused in addresses because
    // '>' would close the path and turn what follows into parameters. For BuildBody, null data
    // with a length above 0 and a negative length are refused.
    ZBytes refused[] = {
        ZSMTPClient::BuildCommand(nullptr, "x"),
        ZSMTPClient::BuildCommand("", "x"),
        ZSMTPClient::BuildCommand("NO\rOP", nullptr),
        ZSMTPClient::BuildCommand("VRFY", "a\nb"),
        ZSMTPClient::BuildEhlo("host\r\nMAIL FROM:<x>"),
        ZSMTPClient::BuildAuthPlain(nullptr, nullptr, "p"),
        ZSMTPClient::BuildAuthPlain(nullptr, "u", nullptr),
        ZSMTPClient::BuildLoginUser(nullptr),
        ZSMTPClient::BuildLoginPassword(nullptr),
        ZSMTPClient::BuildCramMd5Response("u", "p", ""),
        ZSMTPClient::BuildCramMd5Response("u", "p", "not base64!"),
        ZSMTPClient::BuildMailFrom("a@b.c> SIZE=1"),
        ZSMTPClient::BuildMailFrom("<a@b.c"),
        ZSMTPClient::BuildMailFrom("a@b.c\r\nRCPT TO:<x@y.z>"),
        ZSMTPClient::BuildMailFrom("a\n@b.c"),
        ZSMTPClient::BuildRcptTo(nullptr),
        ZSMTPClient::BuildRcptTo("x@y.z>"),
        ZSMTPClient::BuildRcptTo("x@y\r.z"),
        ZSMTPClient::BuildLine("C\r", "x"),
        ZSMTPClient::BuildLine("C: ", "x\n"),
        ZSMTPClient::BuildBody(nullptr, 3),
        ZSMTPClient::BuildBody(reinterpret_cast<const uint8_t*>("x"), -1),
    };
    for (const ZBytes& line : refused)
        EXPECT_TRUE(line.IsNull()) << Str(line);
}

TEST(ZSMTPClientTest, ParseReply) {
    // The code comes from the last line of a reply: "220-mixed" followed by "250 codes" gives 250.
    // A line needs three digits, then '-' or a blank, and ends at CR LF, so a lone CR stays in the
    // text. Unfinished and malformed input give the same false.
    struct Row {
        const char* bytes;
        bool complete;
        int code;
        std::vector<std::string> lines;
        // Counts the lines of the reply even when there are more than the slots: three lines with
        // two slots give 3.
        int count;
        // Where the next reply would start. "220-first\r\n" is 11 bytes and "220 second\r\n" 12,
        // so 23 are consumed and "rest" is left.
        int consumed;
    } rows[] = {
        {"250 OK\r\n", true, 250, {"OK"}, 1, 8},
        {"250 \r\n", true, 250, {""}, 1, 6},
        {"220-first\r\n220 second\r\nrest", true, 220, {"first", "second"}, 2, 23},
        {"250-a\r\n250-b\r\n250 c\r\n", true, 250, {"a", "b"}, 3, 21}, // two slots kept
        {"220-mixed\r\n250 codes\r\n", true, 250, {"mixed", "codes"}, 2, 22},
        {"354 go ahead\r\n250 OK\r\n", true, 354, {"go ahead"}, 1, 14},
        {"250 text\rwith CR\r\n", true, 250, {"text\rwith CR"}, 1, 18},
        {"220-only a continuation\r\n", false, 0, {}, 0, 0},
        {"250\r\n", false, 0, {}, 0, 0},
        {"250 OK", false, 0, {}, 0, 0},
        {"250 OK\r", false, 0, {}, 0, 0},
        {"25 OK\r\n", false, 0, {}, 0, 0},
        {"2x0 OK\r\n", false, 0, {}, 0, 0},
        {"250_OK\r\n", false, 0, {}, 0, 0},
        {"250-a\r\nbad\r\n250 b\r\n", false, 0, {}, 0, 0},
        {"", false, 0, {}, 0, 0},
    };
    for (const Row& row : rows) {
        uint16_t code = 0;
        int32_t count = 0, consumed = 0;
        ZString lines[2];
        std::string bytes = row.bytes;
        bool ok =
            ZSMTPClient::ParseReply(reinterpret_cast<const uint8_t*>(bytes.data()),
                                    int32_t(bytes.size()), &code, lines, 2, &count, &consumed);
        EXPECT_EQ(ok, row.complete) << row.bytes;
        // The outputs are compared for complete replies only; a false result is the whole
        // expectation for the others.
        if (!ok) continue;
        EXPECT_EQ(code, row.code) << row.bytes;
        EXPECT_EQ(count, row.count) << row.bytes;
        EXPECT_EQ(consumed, row.consumed) << row.bytes;
        for (size_t i = 0; i < row.lines.size(); i++)
            EXPECT_EQ(std::string(lines[i].CStr()), row.lines[i]) << row.bytes;
    }
}

TEST(ZSMTPClientTest, BuildBodyNormalisesAndStuffs) {
    // A CR LF, a bare CR and a bare LF each count as one line end: "\r\r\n\n\r" is read as CR, CR
    // LF, LF, CR and gives four, followed by the closing dot line. A dot is doubled only at the
    // start of a line, and a line started by a bare CR or LF counts, so "\r.\r\n" gives
    // "\r\n..\r\n". A message without a final line end gets one, or the closing dot would not
    // stand on its own line.
    struct Row {
        std::string message;
        std::string body;
    } rows[] = {
        {"", "\r\n.\r\n"},
        {".", "..\r\n.\r\n"},
        {"..", "...\r\n.\r\n"},
        {"\n.\n", "\r\n..\r\n.\r\n"},
        {"\r.\r\n", "\r\n..\r\n.\r\n"},
        {"a\r\n.b\r\n.\r\nlast", "a\r\n..b\r\n..\r\nlast\r\n.\r\n"},
        {"x\r", "x\r\n.\r\n"},
        {"x\n", "x\r\n.\r\n"},
        {"\r\r\n\n\r", "\r\n\r\n\r\n\r\n.\r\n"},
        {"a.b\r\n", "a.b\r\n.\r\n"},
        {std::string(40, 'x') + "\n." + std::string(20, 'y'),
         std::string(40, 'x') + "\r\n.." + std::string(20, 'y') + "\r\n.\r\n"},
    };
    for (const Row& row : rows) {
        ZBytes body = ZSMTPClient::BuildBody(reinterpret_cast<const uint8_t*>(row.message.data()),
                                             int32_t(row.message.size()));
        EXPECT_EQ(Str(body), row.body) << row.message;
    }
    // Null is accepted together with length 0 and means the empty message; with a length of 3 it
    // is refused in the test above.
    EXPECT_EQ(Str(ZSMTPClient::BuildBody(nullptr, 0)), "\r\n.\r\n");
}

TEST(ZSMTPClientTest, SetEnvelopeRefusals) {
    const char* one[] = {"x@y.z"};
    const char* withNull[] = {"x@y.z", nullptr};
    const char* empty[] = {""};
    const char* angle[] = {"x@y.z>"};
    const char* crlf[] = {"x@y.z\r\nDATA"};
    // One more than the 100 recipients accepted at the end of this test.
    std::vector<const char*> many(101, "x@y.z");
    const uint8_t* m = reinterpret_cast<const uint8_t*>("hi");
    // Each row spoils one argument of an otherwise good call, so a row that is accepted points at
    // the check that is missing.
    struct Row {
        const char* helo;
        const char* sender;
        const char* const* rcpts;
        int count;
        const uint8_t* message;
        int length;
    } rows[] = {
        {nullptr, "a@b.c", one, 1, m, 2},       {"h", nullptr, one, 1, m, 2},
        {"h", "a@b.c", nullptr, 1, m, 2},       {"h\r\n", "a@b.c", one, 1, m, 2},
        {"h", "a@b.c>", one, 1, m, 2},          {"h", "<a@b.c", one, 1, m, 2},
        {"h", "a\n@b.c", one, 1, m, 2},         {"h", "a@b.c", one, 0, m, 2},
        {"h", "a@b.c", many.data(), 101, m, 2}, {"h", "a@b.c", one, 1, nullptr, 2},
        {"h", "a@b.c", one, 1, m, -1},          {"h", "a@b.c", withNull, 2, m, 2},
        {"h", "a@b.c", empty, 1, m, 2},         {"h", "a@b.c", angle, 1, m, 2},
        {"h", "a@b.c", crlf, 1, m, 2},
    };
    for (const Row& row : rows) {
        ZSMTPClient c;
        EXPECT_FALSE(
            c.SetEnvelope(row.helo, row.sender, row.rcpts, row.count, row.message, row.length));
        // A refused call leaves the object as it was made: no envelope, and state 0.
        EXPECT_FALSE(c.EnvelopeSet());
        EXPECT_EQ(c.State(), 0);
    }
    ZSMTPClient c;
    // The accepted edge of the rules above: an empty sender, which is valid where null is not,
    // exactly 100 recipients, and null data with length 0.
    EXPECT_TRUE(c.SetEnvelope("h", "", many.data(), 100, nullptr, 0));
    EXPECT_EQ(c.RecipientCount(), 100);
    EXPECT_EQ(Str(c.Body()), "\r\n.\r\n");
    EXPECT_FALSE(c.SetEnvelope("h", "a@b.c", angle, 1, m, 2));
    EXPECT_EQ(c.RecipientCount(), 100); // a refusal changes nothing
}

// Replies fed in order; each row: the reply, whether it is accepted, the
// command produced and the state after it.
struct Step {
    std::string reply;
    bool ok;
    std::string command;
    // As the sequences below show, 0 is the start, 1 to 6 mean that EHLO, MAIL, RCPT, DATA, the
    // body or QUIT has been produced and its reply is awaited, 7 is done and 8 is failed.
    int state;
};

void Exchange(ZSMTPClient& c, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        // Filled beforehand so that a call which leaves the output alone is noticed: the steps
        // expect an empty command after a refusal and after the last reply.
        ZBytes command = Bytes("stale");
        EXPECT_EQ(c.OnServerData(reinterpret_cast<const uint8_t*>(s.reply.data()),
                                 int32_t(s.reply.size()), &command),
                  s.ok)
            << s.reply;
        EXPECT_EQ(Str(command), s.command) << s.reply;
        EXPECT_EQ(c.State(), s.state) << s.reply;
    }
}

// recipients may be 1 or 2, as the array has two entries. The message ".hi" starts with a dot, so
// the body must come out as "..hi". The caller owns the engine and puts it into a unique_ptr.
ZSMTPClient* Engine(int recipients) {
    static const char* rcpts[] = {"one@y.z", "two@y.z"};
    auto* c = new ZSMTPClient;
    c->SetEnvelope("ostrel.workstation", "me@b.c", rcpts, recipients,
                   reinterpret_cast<const uint8_t*>(".hi"), 3);
    return c;
}

TEST(ZSMTPClientTest, EngineSequences) {
    std::unique_ptr<ZSMTPClient> c(Engine(2));
    // The state stays 3 while recipients are left: the first RCPT reply brings the second RCPT,
    // and only the next one brings DATA. Once the engine is done, a further reply is an error even
    // with a good code.
    Exchange(*c, {{"220-hello\r\n220 there\r\n", true, "EHLO ostrel.workstation\r\n", 1},
                  {"250-x\r\n250 SIZE\r\n", true, "MAIL FROM:<me@b.c>\r\n", 2},
                  {"250 OK\r\n", true, "RCPT TO:<one@y.z>\r\n", 3},
                  {"250 OK\r\n", true, "RCPT TO:<two@y.z>\r\n", 3},
                  {"250 OK\r\n", true, "DATA\r\n", 4},
                  {"354 go\r\n", true, "..hi\r\n.\r\n", 5},
                  {"250 queued\r\n", true, "QUIT\r\n", 6},
                  {"221 bye\r\n", true, "", 7},
                  {"250 OK\r\n", false, "", 8}});
    EXPECT_EQ(c->LastReplyCode(), 250);

    std::unique_ptr<ZSMTPClient> refused(Engine(2));
    Exchange(*refused, {{"220 hi\r\n", true, "EHLO ostrel.workstation\r\n", 1},
                        {"250 OK\r\n", true, "MAIL FROM:<me@b.c>\r\n", 2},
                        {"250 OK\r\n", true, "RCPT TO:<one@y.z>\r\n", 3},
                        {"250 OK\r\n", true, "RCPT TO:<two@y.z>\r\n", 3},
                        {"550 no such user\r\n", false, "", 8},
                        {"250 OK\r\n", false, "", 8}});
    // The code of the latest reply is kept even when the engine has already failed, so this is the
    // 250 sent after the 550.
    EXPECT_EQ(refused->LastReplyCode(), 250);
    // The index counts from 0 and stays at the recipient that was refused.
    EXPECT_EQ(refused->RecipientIndex(), 1);

    // An unfinished reply, one without a separator after the code, and two replies in one call all
    // fail, since the engine keeps no bytes for a later call. For RCPT even 251 is refused,
    // although it is a 2xx code.
    struct Bad {
        std::vector<Step> steps;
    } bads[] = {
        {{{"220-only a continuation\r\n", false, "", 8}}},
        {{{"220\r\n", false, "", 8}}},
        {{{"220 hi\r\n250 OK\r\n", false, "", 8}}}, // exactly one reply per call
        {{{"554 no service\r\n", false, "", 8}}},
        {{{"220 hi\r\n", true, "EHLO ostrel.workstation\r\n", 1},
          {"250 OK\r\n", true, "MAIL FROM:<me@b.c>\r\n", 2},
          {"250 OK\r\n", true, "RCPT TO:<one@y.z>\r\n", 3},
          {"251 forwarded\r\n", false, "", 8}}},
    };
    for (const Bad& b : bads) {
        std::unique_ptr<ZSMTPClient> e(Engine(1));
        Exchange(*e, b.steps);
    }
    // Without an envelope there is nothing to send, so even a good greeting leads to the failed
    // state.
    ZSMTPClient none;
    ZBytes command;
    EXPECT_FALSE(none.OnServerData(reinterpret_cast<const uint8_t*>("220 hi\r\n"), 8, &command));
    EXPECT_EQ(none.State(), 8);
    std::unique_ptr<ZSMTPClient> e(Engine(1));
    // An empty read is treated as a malformed reply, not as a request to wait for more.
    EXPECT_FALSE(e->OnServerData(nullptr, 0, &command));
    EXPECT_EQ(e->State(), 8);
}

// The client engine against the server engine in memory, as a demo send
// runs: every stuffing case arrives as the normalised message.
TEST(ZSMTPClientTest, StuffingCasesThroughTheServerEngine) {
    for (const std::string& m : smtptest::StuffingCases()) {
        ZSMTPServer server;
        server.SetDomain("smtp.demo.test");
        ZSMTPClient client;
        const char* rcpts[] = {"one@y.z", "two@y.z"};
        ASSERT_TRUE(client.SetEnvelope("ostrel.workstation", "me@b.c", rcpts, 2,
                                       reinterpret_cast<const uint8_t*>(m.data()),
                                       int32_t(m.size())));
        // The server speaks first, so its greeting is the reply that starts the loop; after that,
        // reply is overwritten by the server's answer to each command.
        ZBytes reply = server.Greeting();
        int exchanges = 0;
        while (client.State() != ZSMTPClient::kDone && exchanges++ < 32) {
            ZBytes command;
            ASSERT_TRUE(client.OnServerData(reply.Data(), reply.Size(), &command))
                << Str(reply) << m;
            if (command.IsNull()) break;
            // This covers QUIT as well: the call must succeed and leave the closing reply, which
            // the client needs in the last turn to reach kDone.
            ASSERT_TRUE(server.OnClientData(command.Data(), command.Size(), &reply));
        }
        EXPECT_EQ(client.State(), ZSMTPClient::kDone) << m;
        // Greeting, EHLO, MAIL, two RCPT, DATA, body and QUIT give 8 replies. The number does not
        // depend on the message, because the body goes out as a single command.
        EXPECT_EQ(exchanges, 8);
        EXPECT_TRUE(server.MessageReceived());
        // The server has to undo the dot stuffing and leave out the closing dot line for this to
        // match.
        EXPECT_EQ(Str(server.Message()), smtptest::Normalised(m)) << m;
        EXPECT_STREQ(server.Sender().CStr(), "me@b.c");
        EXPECT_EQ(server.RecipientCount(), 2);
        EXPECT_STREQ(server.Recipient(1).CStr(), "two@y.z");
        EXPECT_STREQ(server.HeloName().CStr(), "ostrel.workstation");
    }
}

} // namespace
