// The demo accounts' sync: the in-memory dialogues with the in-process IMAP
// and POP3 servers, their transcripts byte for byte, the records they give
// and the credential checks before any exchange.
#include "EMAccount.h"
#include "EMDemoValues.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMSyncJob.h"

#include "ZTestText.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using ztest::Str;

// Takes the size from the string rather than from a terminator, so the CRLFs and whatever other
// bytes the payload holds reach the server unchanged.
ZBytes Bytes(const std::string& s) {
    return ZBytes::FromData(s.data(), uint32_t(s.size()));
}

// Comes to 165 bytes with its CRLFs: 139 for the four header lines, 2 for the blank line, 10 and
// 14 for the body. The transcripts below quote that number, so a change of even one character here
// has to be carried into them and into kPayloadLines. The last line starts with a dot because POP3
// must double such a dot on the wire while an IMAP literal carries it as it is.
const std::string kPayload = "From: Demo Sender <demo@mail.brenlow.app>\r\n"
                             "To: dev.team@mail.brenlow.app\r\n"
                             "Subject: Quarterly notes\r\n"
                             "Message-ID: <demo-1@mail.brenlow.app>\r\n"
                             "\r\n"
                             "Line one\r\n"
                             ".leading dot\r\n";

// Any proto other than kEMRecvPop3 gets the IMAP id and host. The username stays unset, and the
// transcripts show that the login then uses the email address.
EMAccount DemoAccount(int32_t proto) {
    EMAccount a;
    a.id = ZString::FromCString(proto == kEMRecvPop3 ? "acc-pop3" : "acc-work");
    a.email = ZString::FromCString("dev.team@mail.brenlow.app");
    a.passwordOrToken = ZString::FromCString("Demo-Pass-123");
    a.recvProto = proto;
    a.recvHost = ZString::FromCString(proto == kEMRecvPop3 ? kEMDemoPop3Host : kEMDemoImapHost);
    // Zero leaves the port to the job: the traces report 993 for IMAP and 995 for POP3.
    a.recvPort = 0;
    return a;
}

// Starts with ok false and count -1, so a sync that never wrote its results can't pass for an
// empty but successful one.
struct SimulatedSynced {
    bool ok = false;
    int32_t count = -1;
    std::string error;
    EMProtoTrace trace;
    // Both arrays need at least as many slots as the capacity of 4 that SimulatedSync passes.
    // raw[i] holds the source bytes of messages[i].
    EMMessage messages[4];
    ZBytes raw[4];
};

// A null payload stands for an empty mailbox. The results land in the caller's struct, which must
// outlive the call because the state points into its raw array.
void SimulatedSync(const EMAccount& account, const ZBytes* payload, SimulatedSynced* out) {
    EMSyncState state;
    state.rawMessages = out->raw;
    ZString error;
    out->ok = EMProtocol::SyncAccount(account, payload, true, out->messages, 4, &out->count,
                                      &out->trace, &error, nullptr, 0, nullptr, &state);
    out->error = Str(error);
}

const std::string kPayloadLines = "S: From: Demo Sender <demo@mail.brenlow.app>\n"
                                  "S: To: dev.team@mail.brenlow.app\n"
                                  "S: Subject: Quarterly notes\n"
                                  "S: Message-ID: <demo-1@mail.brenlow.app>\n"
                                  "S: \n"
                                  "S: Line one\n";

TEST(EMSyncSimulatedTest, ImapTranscriptAndRecord) {
    EMAccount account = DemoAccount(kEMRecvImap);
    ZBytes payload = Bytes(kPayload);
    SimulatedSynced s;
    SimulatedSync(account, &payload, &s);
    ASSERT_TRUE(s.ok) << s.error;
    // Compared as a whole, so an extra, missing or reordered command fails too. The password shows
    // as asterisks, and the literal size {165} counts the CRLFs that the transcript shows as
    // single newlines.
    EXPECT_EQ(Str(s.trace.transcript), "S: * OK IMAP4rev1 server ready\n"
                                       "C: A001 LOGIN dev.team@mail.brenlow.app ********\n"
                                       "S: A001 OK LOGIN completed\n"
                                       "C: A002 SELECT INBOX\n"
                                       "S: * 1 EXISTS\n"
                                       "S: * 0 RECENT\n"
                                       "S: * OK [UIDVALIDITY 1] ok\n"
                                       "S: A002 OK [READ-WRITE] SELECT completed\n"
                                       "C: A003 SEARCH ALL\n"
                                       "S: A003 OK SEARCH completed\n"
                                       "C: A004 FETCH 1 BODY[]\n"
                                       "S: * 1 FETCH (BODY[] {165}\n" +
                                           kPayloadLines +
                                           "S: .leading dot\n"
                                           "S: )\n"
                                           "S: A004 OK FETCH completed\n"
                                           "C: A005 LOGOUT\n"
                                           "S: * BYE logging out\n"
                                           "S: A005 OK LOGOUT completed\n");
    ASSERT_EQ(s.count, 1);
    const EMMessage& m = s.messages[0];
    EXPECT_EQ(Str(m.uid), "imap-uid-1");
    EXPECT_EQ(Str(m.accountId), "acc-work");
    EXPECT_EQ(Str(m.folderId), "INBOX");
    EXPECT_EQ(Str(m.subject), "Quarterly notes");
    // The dialogue fetches by sequence number (FETCH 1, not UID FETCH), so the numeric UID stays 0
    // although the uid string above ends in 1.
    EXPECT_EQ(m.imapUid, 0u);
    // The raw copy has to match to the byte, CRLFs included, not just yield the right header
    // fields.
    EXPECT_TRUE(s.raw[0].Equals(payload));
    EXPECT_EQ(Str(s.trace.protocol), "IMAP4rev1");
    EXPECT_EQ(Str(s.trace.host), kEMDemoImapHost);
    EXPECT_EQ(s.trace.port, 993);
    EXPECT_EQ(Str(s.trace.summary), "IMAP4rev1 INBOX 同步完成: EXISTS=1, FETCH=1");
    // Only the prefix of the trace id is pinned; the rest is left open.
    EXPECT_EQ(Str(s.trace.id).rfind("tr-imap-", 0), 0u);
    EXPECT_TRUE(s.trace.ok);
}

// keepCopyOnServer off deletes what was retrieved; on keeps it.
TEST(EMSyncSimulatedTest, Pop3TranscriptWithAndWithoutDele) {
    // Each pass builds its account, payload and result afresh, so the second pass starts with
    // nothing left over from the first.
    for (bool keep : {false, true}) {
        EMAccount account = DemoAccount(kEMRecvPop3);
        account.keepCopyOnServer = keep;
        ZBytes payload = Bytes(kPayload);
        SimulatedSynced s;
        SimulatedSync(account, &payload, &s);
        ASSERT_TRUE(s.ok) << s.error;
        // DELE belongs after the complete RETR and before QUIT, as a POP3 server removes marked
        // messages only when the session ends with QUIT.
        std::string dele = keep ? "" : "C: DELE 1\nS: +OK deleted\n";
        // STAT, LIST and RETR all say 165 although the doubled dot puts one more byte on the wire:
        // the size is that of the message before stuffing.
        EXPECT_EQ(Str(s.trace.transcript), "S: +OK POP3 server ready\n"
                                           "C: USER dev.team@mail.brenlow.app\n"
                                           "S: +OK\n"
                                           "C: PASS ********\n"
                                           "S: +OK logged in\n"
                                           "C: STAT\n"
                                           "S: +OK 1 165\n"
                                           "C: LIST\n"
                                           "S: +OK 1 messages\n"
                                           "S: 1 165\n"
                                           "S: .\n"
                                           "C: RETR 1\n"
                                           "S: +OK 165 octets\n" +
                                               kPayloadLines +
                                               "S: ..leading dot\n"
                                               "S: .\n" +
                                               dele +
                                               "C: QUIT\n"
                                               "S: +OK bye\n");
        ASSERT_EQ(s.count, 1);
        EXPECT_EQ(Str(s.messages[0].uid), "pop3-uidl-1");
        // Shows that the doubled dot was undone: the stored bytes again hold ".leading dot" and no
        // closing "." line.
        EXPECT_TRUE(s.raw[0].Equals(payload));
        EXPECT_EQ(Str(s.trace.host), kEMDemoPop3Host);
        EXPECT_EQ(s.trace.port, 995);
        // The flag in the brackets must follow keepCopyOnServer: 是 when the copy stays, 否 when it
        // is deleted.
        EXPECT_EQ(Str(s.trace.summary),
                  std::string("POP3 收取完成: STAT=1, RETR=1 (保留服务器副本=") +
                      (keep ? "是" : "否") + ")");
    }
}

// The proxy lines come first; the password never shows.
TEST(EMSyncSimulatedTest, ProxyLinesFirstAndNoPassword) {
    EMAccount account = DemoAccount(kEMRecvImap);
    account.proxyType = kEMProxySocks5;
    account.proxyHost = ZString::FromCString("127.0.0.1");
    account.proxyPort = 1080;
    SimulatedSynced s;
    SimulatedSync(account, nullptr, &s);
    ASSERT_TRUE(s.ok) << s.error;
    std::string t = Str(s.trace.transcript);
    // rfind with position 0 matches only at the very start, so this proves the proxy line precedes
    // the greeting. The target port is the 993 that replaced the account's 0.
    EXPECT_EQ(t.rfind("P: [SOCKS5] Connect 127.0.0.1:1080 -> imap.mail.brenlow.app:993\n", 0), 0u);
    EXPECT_EQ(t.find("Demo-Pass-123"), std::string::npos);
    EXPECT_EQ(s.count, 0);
    // With no payload the mailbox is empty: the sync succeeds with zero messages rather than
    // reporting an error.
    EXPECT_EQ(Str(s.trace.summary), "IMAP4rev1 INBOX 同步完成: EXISTS=0, FETCH=0");
}

// More stored messages than slots: the in-process server holds one, the
// caller gives no room, nothing is deleted that was not kept.
TEST(EMSyncSimulatedTest, NoRoomKeepsServerCopy) {
    // keepCopyOnServer is off, which in the transcript test above leads to a DELE. Here the
    // capacity of 0 must hold it back, or the only copy would be lost.
    EMAccount account = DemoAccount(kEMRecvPop3);
    account.keepCopyOnServer = false;
    ZBytes payload = Bytes(kPayload);
    int32_t count = -1;
    EMProtoTrace trace;
    // The message array, error text and state are all null, so this also checks that a caller may
    // leave them out.
    ASSERT_TRUE(EMProtocol::SyncAccount(account, &payload, true, nullptr, 0, &count, &trace,
                                        nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Str(trace.transcript).find("DELE"), std::string::npos);
}

// Each case must fail with its exact message and leave the transcript empty, without even a server
// greeting. IMAP refuses a space or a quote as well as control characters, as its login arguments
// are split at them; the POP3 cases cover a carriage return, which would end the command line
// early, and DEL (0x7f).
TEST(EMSyncSimulatedTest, CredentialChecksBeforeAnyExchange) {
    struct Case {
        int32_t proto;
        const char* user;
        const char* password;
        const char* error;
    };
    const Case cases[] = {
        {kEMRecvImap, "", "", "Account password or token is missing"},
        {kEMRecvPop3, "", "", "Account password or token is missing"},
        {kEMRecvImap, "a b", "pw", "Invalid control or delimiter characters in IMAP credentials"},
        {kEMRecvImap, "ab", "p\"w", "Invalid control or delimiter characters in IMAP credentials"},
        {kEMRecvPop3, "ab", "p\rw", "Invalid control characters in POP3 credentials"},
        {kEMRecvPop3, "a\x7f", "pw", "Invalid control characters in POP3 credentials"},
    };
    for (const Case& c : cases) {
        EMAccount account = DemoAccount(c.proto);
        // In the first two cases the empty username still leaves the account its email address, so
        // the missing password is what the error names.
        account.username = ZString::FromCString(c.user);
        account.passwordOrToken = ZString::FromCString(c.password);
        SimulatedSynced s;
        SimulatedSync(account, nullptr, &s);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.error, c.error) << c.user;
        EXPECT_TRUE(s.trace.transcript.IsEmpty());
    }
}

// A payload that is no message is fetched but not kept.
TEST(EMSyncSimulatedTest, UnparsablePayloadIsNotKept) {
    // The text has no header block, so no record can be made from it. The sync still succeeds: one
    // bad message doesn't fail the job.
    EMAccount account = DemoAccount(kEMRecvImap);
    ZBytes junk = Bytes("no header block at all");
    SimulatedSynced s;
    SimulatedSync(account, &junk, &s);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.count, 0);
    // EXISTS counts what the server holds and FETCH what was kept, so the two differ here.
    EXPECT_EQ(Str(s.trace.summary), "IMAP4rev1 INBOX 同步完成: EXISTS=1, FETCH=0");
}

} // namespace
