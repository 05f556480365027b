// The account jobs end to end against the farm, one route per row: each
// security mode of IMAP, POP3 and SMTP, and each proxy kind. On every route
// a fresh mailbox is seeded with doveadm, synced, one message marked read
// and a copy appended to Sent (IMAP), and a message sent; every result is
// read back on the servers (doveadm, the sinks' captures).
#include "EMAccount.h"
#include "EMFarm.h"
#include "EMJobTestSupport.h"
#include "EMMessage.h"
#include "EMProtoTrace.h"
#include "EMRemoteAction.h"
#include "EMSendJob.h"
#include "EMSyncJob.h"
#include "ZTestAiosmtpd.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using emtest::Str;

// Each row is tested under its own index, which also picks the mailbox user, so moving a row
// changes its user. The proxy field is read only when proxyType is not kEMProxyNone.
struct Route {
    const char* name;
    const char* recvPort; // farm port entry; "pop3" in it makes a POP3 account
    int32_t recvSecurity;
    const char* smtpPort;
    int32_t smtpSecurity;
    // Has to be the sink that smtpPort ends at: the submission entries go with "relay", the "smtp"
    // entry with "smtp". The test looks only in this sink's directory, so a wrong pairing finds no
    // delivery.
    const char* sink; // "smtp" or "relay" (behind dovecot's submission)
    int32_t saslMech;
    int32_t proxyType;
    const char* proxy;
};

const Route kRoutes[] = {
    {"imaps+submissions scram", "main.imaps", kEMSecurityTls, "main.submissions", kEMSecurityTls,
     "relay", kEMSaslScramSha256, kEMProxyNone, ""},
    {"imap starttls+smtp starttls cram", "main.imap", kEMSecurityStartTls, "smtp",
     kEMSecurityStartTls, "smtp", kEMSaslCramMd5, kEMProxyNone, ""},
    {"imap plain+smtp plain", "main.imap", kEMSecurityPlain, "smtp", kEMSecurityPlain, "smtp",
     kEMSaslLogin, kEMProxyNone, ""},
    {"tls12 imap starttls", "tls12.imap", kEMSecurityStartTls, "main.submission",
     kEMSecurityStartTls, "relay", kEMSaslPlain, kEMProxyNone, ""},
    {"pop3s+smtp starttls", "main.pop3s", kEMSecurityTls, "smtp", kEMSecurityStartTls, "smtp",
     kEMSaslPlain, kEMProxyNone, ""},
    {"pop3 stls via dante socks5", "main.pop3", kEMSecurityStartTls, "smtp", kEMSecurityStartTls,
     "smtp", kEMSaslLogin, kEMProxySocks5, "dante"},
    {"pop3 plain", "main.pop3", kEMSecurityPlain, "smtp", kEMSecurityPlain, "smtp", kEMSaslPlain,
     kEMProxyNone, ""},
    {"imaps via dante socks4a", "main.imaps", kEMSecurityTls, "main.submissions", kEMSecurityTls,
     "relay", kEMSaslPlain, kEMProxySocks4a, "dante"},
    {"imap starttls via microsocks", "main.imap", kEMSecurityStartTls, "smtp", kEMSecurityStartTls,
     "smtp", kEMSaslLogin, kEMProxySocks5, "microsocks"},
    {"imaps via tinyproxy", "main.imaps", kEMSecurityTls, "main.submissions", kEMSecurityTls,
     "relay", kEMSaslPlain, kEMProxyHttp, "tinyproxy"},
};
// Row i logs in as job(i+1), so ten rows need job1 to job10; a row beyond the farm's job users
// would have no mailbox user.
static_assert(sizeof kRoutes / sizeof kRoutes[0] <= ztest::kFarmJobUsers);

// The dovecot behind a port entry ("main", "tls12").
std::string ServerOf(const char* port) {
    // "main.imaps" gives "main". Without a period find returns npos and the whole entry is kept.
    std::string entry(port);
    return entry.substr(0, entry.find('.'));
}

class EMFarmJobsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        for (int32_t kind : {kEMJobSync, kEMJobSend, kEMJobAction, kEMJobAppend})
            EMProtocol::RenewCancelToken(kind);
        const Route& r = kRoutes[GetParam()];
        // One user per row keeps the mailboxes apart, which the exact counts below depend on: two
        // messages in the inbox and one in Sent. Parameter 0 becomes job1.
        m_user = "job" + std::to_string(GetParam() + 1);
        m_server = ServerOf(r.recvPort);
        m_account.reset(new EMAccount(emfarm::Account(r.recvPort, r.recvSecurity, r.saslMech)));
        m_account->username = ZString::FromCString(m_user.c_str());
        m_account->email = ZString::FromCString((m_user + "@mail.test").c_str());
        m_account->smtpHost = ZString::FromCString("127.0.0.1");
        m_account->smtpPort = uint16_t(emfarm::Farm().Port(r.smtpPort));
        m_account->smtpSecurity = r.smtpSecurity;
        if (r.proxyType != kEMProxyNone)
            emfarm::AddProxy(*m_account, r.proxyType, r.proxy, std::string(r.proxy) != "dante");
    }

    // Runs doveadm on the row's receiving server. The exit code is checked with EXPECT because
    // GoogleTest's ASSERT macros need a void function; after a failure the test goes on with
    // whatever was printed.
    std::string Admin(const std::string& arguments, const std::string& input = "") {
        int code = -1;
        std::string out = emfarm::Doveadm(m_server, arguments, input, &code);
        EXPECT_EQ(code, 0) << arguments << ": " << out;
        return out;
    }

    std::string m_user, m_server;
    std::unique_ptr<EMAccount> m_account;
};

// The steps build on each other: the sync yields the UID, the UIDVALIDITY and the Sent folder name
// that the action and the append then use. POP3 rows skip those two and go straight on to sending.
TEST_P(EMFarmJobsTest, SyncActionAppendAndSend) {
    const Route& r = kRoutes[GetParam()];
    SCOPED_TRACE(r.name);
    EMAccount& a = *m_account;
    const std::string tag = "[" + std::string(r.name) + "]";
    // The tag ties each subject to its row. The line with a leading period exercises the transfer,
    // since POP3 doubles such a period on the wire and the client has to take one off.
    for (int n = 1; n <= 2; n++)
        Admin("save -u " + m_user + " -m INBOX", "From: peer@mail.test\r\nSubject: M" +
                                                     std::to_string(n) + " " + tag +
                                                     "\r\n\r\nline\r\n.dot line\r\n");

    // Sync: both messages, the special-use names for IMAP.
    EMMessage messages[10];
    EMProtoTrace trace;
    ZString error;
    EMAccount names;
    EMSyncState state;
    int32_t count = 0;
    ASSERT_TRUE(EMProtocol::SyncAccount(a, nullptr, false, messages, 10, &count, &trace, &error,
                                        nullptr, 0, &names, &state))
        << Str(error) << "\n"
        << Str(trace.transcript);
    // Fatal, because the IMAP part reads messages[0] and its uid.
    ASSERT_EQ(count, 2) << Str(trace.transcript);
    for (int i = 0; i < count; i++) {
        EXPECT_NE(Str(messages[i].subject).find(tag), std::string::npos);
        EXPECT_NE(Str(messages[i].textBody).find(".dot line"), std::string::npos);
    }
    EXPECT_EQ(Str(trace.transcript).find(ztest::kFarmPassword), std::string::npos);

    bool imap = a.recvProto == kEMRecvImap;
    // The prefix "imap-uid-" is nine characters, so substr(9) turns "imap-uid-12" into "12";
    // std::stoul throws if no digits follow.
    if (imap) {
        // Mark the first one read: doveadm sees \Seen on exactly that UID.
        uint32_t uid = uint32_t(std::stoul(Str(messages[0].uid).substr(9))); // "imap-uid-N"
        // A UID identifies a message only together with the mailbox's UIDVALIDITY, so the value
        // from the sync goes along.
        ASSERT_TRUE(EMProtocol::RunRemoteAction(a, "INBOX", uid, "MARK_READ", nullptr, &error,
                                                state.uidValidity))
            << Str(error);
        std::string flags = Admin("-f flow fetch -u " + m_user + " 'uid flags' mailbox INBOX uid " +
                                  std::to_string(uid));
        EXPECT_NE(flags.find("\\Seen"), std::string::npos) << flags;
        // Append a copy to the Sent mailbox the sync discovered.
        EXPECT_EQ(Str(names.remoteSentFolder), "Sent");
        a.remoteSentFolder = names.remoteSentFolder;
        ZBytes copy = ZBytes::FromData("Subject: sent copy\r\n\r\nbody\r\n", 29);
        ASSERT_TRUE(EMProtocol::AppendToSent(a, "SENT", copy, nullptr, &error)) << Str(error);
        std::string sent = Admin("-f flow mailbox status -u " + m_user + " messages Sent");
        EXPECT_NE(sent.find("messages=1"), std::string::npos) << sent;
    }

    // Send: the sink captured it from this user, with its period line.
    EMMessage out;
    out.fromAddr = a.email;
    out.toList = ZString::FromCString("Bob <bob@mail.test>");
    out.subject = ZString::FromCString(("Sent " + tag).c_str());
    out.textBody = ZString::FromCString("first\r\n.second starts with a period\r\n");
    EMProtoTrace sendTrace;
    ZBytes eml;
    ASSERT_TRUE(EMProtocol::SendMail(a, out, &eml, &sendTrace, &error))
        << Str(error) << "\n"
        << Str(sendTrace.transcript);
    EXPECT_EQ(Str(sendTrace.transcript).find(ztest::kFarmPassword), std::string::npos);
    bool found = false;
    for (const ztest::SmtpDelivery& d :
         ztest::AiosmtpdDeliveries(emfarm::Farm().Get(std::string(r.sink) + ".dir"))) {
        // Other rows deliver into the same sink directory, so captures without this row's tag are
        // passed over.
        if (d.message.find("Sent " + tag) == std::string::npos) continue;
        found = true;
        EXPECT_EQ(d.mailFrom, m_user + "@mail.test");
        // The envelope carries the bare address, without the display name given in toList.
        EXPECT_EQ(d.rcptTos, std::vector<std::string>{"bob@mail.test"});
        // The CRLF in front makes this catch both a lost period and one left doubled:
        // "\r\n..second" does not match.
        EXPECT_NE(d.message.find("\r\n.second starts with a period"), std::string::npos);
        // Behind the relay the sink's peer is dovecot, not the client, so the user and TLS state
        // it records say nothing about this login.
        if (std::string(r.sink) == "smtp") {
            EXPECT_EQ(d.user, m_user);
            EXPECT_EQ(d.tls, r.smtpSecurity != kEMSecurityPlain);
        }
    }
    // Without this, a message that never arrived would pass, since the checks above run only for a
    // matching capture.
    EXPECT_TRUE(found) << "nothing captured for " << tag;
}

INSTANTIATE_TEST_SUITE_P(Routes, EMFarmJobsTest,
                         ::testing::Range(0, int(sizeof kRoutes / sizeof kRoutes[0])));

} // namespace
