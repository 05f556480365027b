// The IMAP opening against dovecot: implicit TLS, STARTTLS and plain, each
// login mechanism, wrong and quoted passwords, a mechanism the server does
// not offer, untrusted certificates, the folder roles of a real LIST, and a
// server held to TLS 1.2.
#include "EMImapOpen.h"
#include "EMImapText.h"
#include "EMJobTestSupport.h"
#include "EMMailChannel.h"
#include "ZIMAPClient.h"
#include "ZTestDovecot.h"

#include <gtest/gtest.h>

namespace {

using emtest::Str;

// Holds a quote, a backslash and a space, so the login works only if the first two are escaped
// inside the quoted string: "pa\"ss\\w rd" on the wire.
constexpr char kQuotedPassword[] = "pa\"ss\\w rd";

using Opened = emtest::ImapOpened;

// Mailbox names by role; a role that was not detected stays empty.
struct Folders {
    std::string sent, drafts, trash, spam, archive;
};

// Opens, lists every mailbox and detects the folder roles.
Folders ListFolders(const EMAccount& account, Opened* opened) {
    Folders f;
    *opened = emtest::OpenImap(
        account, [&](EMMailChannel& channel, ZIMAPClient& engine, ZString& transcript) {
            // Every mailbox comes back as an untagged line of its own, more than seventy on this
            // server, so the limit has to be raised before the reply is read.
            ZBytes list = engine.List("", "*");
            engine.SetUntaggedLimit(ZIMAPClient::kMaxUntaggedLimit);
            EXPECT_TRUE(channel.WriteAll(list, 8000));
            EXPECT_EQ(channel.ReadImapReply(engine, transcript, 8000, false), ZIMAPClient::kOk);
            // Starts from an empty account because detection keeps role fields that are already
            // set.
            EMAccount folders;
            EMProtocol::DetectFolderRole(engine, &folders);
            f = {Str(folders.remoteSentFolder), Str(folders.remoteDraftsFolder),
                 Str(folders.remoteTrashFolder), Str(folders.remoteSpamFolder),
                 Str(folders.remoteArchiveFolder)};
        });
    return f;
}

// Builds the inbox namespace with folders that dovecot creates by itself. Three carry a
// special-use attribute under names that differ from the usual ones. Drafts has no attribute and
// must be found by its name, while Presentations merely contains "sent" and must not be taken for
// that role. The block stays open until the return adds the closing brace, so further mailboxes
// belong before it.
std::string SpecialUse() {
    std::string conf = "namespace inbox {\n  inbox = yes\n  separator = /\n"
                       "  mailbox \"Sent Items\" {\n    special_use = \\Sent\n"
                       "    auto = create\n  }\n"
                       "  mailbox Papierkorb {\n    special_use = \\Trash\n    auto = create\n  }\n"
                       "  mailbox \"Bulk Mail\" {\n    special_use = \\Junk\n"
                       "    auto = create\n  }\n"
                       "  mailbox Presentations {\n    auto = create\n  }\n"
                       "  mailbox Drafts {\n    auto = create\n  }\n";
    // Filler that makes the LIST reply long, to exercise the raised untagged limit.
    for (int i = 0; i < 70; i++)
        conf += "  mailbox Folder" + std::to_string(i) + " {\n    auto = create\n  }\n";
    return conf + "}\n";
}

// One dovecot serves the whole suite, since starting it for each test would be slow. The tests
// share only the server and the sync token; each opens its own connections and builds its own
// accounts.
class EMImapOpenDovecotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ztest::DovecotOptions o =
            emtest::TlsDovecot({{"alice", "s3cret"}, {"quoted", kQuotedPassword}});
        o.extraConfig = SpecialUse() + "mail_location = maildir:~/Maildir:LAYOUT=fs\n";
        s_dovecot = new ztest::TestServer;
        std::string error;
        // On a failed start the pointer goes back to null before FAIL returns, so SetUp stops each
        // test with an assertion instead of letting it use a server that is not running.
        if (!s_dovecot->Start(ztest::DovecotSpec(o), &error)) {
            delete s_dovecot;
            s_dovecot = nullptr;
            FAIL() << error;
        }
    }
    static void TearDownTestSuite() {
        delete s_dovecot;
        s_dovecot = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_dovecot);
        // A cancelled kind stays cancelled until it is renewed, so each test begins with a fresh
        // sync token.
        EMProtocol::RenewCancelToken(kEMJobSync);
    }

    static EMAccount Account(int32_t security, int32_t mech = kEMSaslLogin,
                             const char* host = "localhost") {
        // Port 1 is the listener that speaks TLS from the first byte; port 0 serves both STARTTLS
        // and plain connections.
        uint16_t port = uint16_t(s_dovecot->Port(security == kEMSecurityTls ? 1 : 0));
        EMAccount a = emtest::TestAccount(host, port, security);
        a.saslMech = mech;
        return a;
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite, never by a
    // single test.
    static ztest::TestServer* s_dovecot;
};

ztest::TestServer* EMImapOpenDovecotTest::s_dovecot = nullptr;

TEST_F(EMImapOpenDovecotTest, LoginBySecurity) {
    for (int32_t security : {kEMSecurityTls, kEMSecurityStartTls, kEMSecurityPlain}) {
        Opened o = emtest::OpenImap(Account(security));
        EXPECT_TRUE(o.ok) << security << ": " << o.error << "\n" << s_dovecot->Log();
        EXPECT_EQ(o.tls, security != kEMSecurityPlain);
        // The command must appear with its password masked; the next check makes sure the real one
        // is nowhere else in the transcript.
        EXPECT_NE(o.transcript.find(" LOGIN \"alice\" ********\n"), std::string::npos)
            << o.transcript;
        EXPECT_EQ(o.transcript.find("s3cret"), std::string::npos);
        EXPECT_NE(o.transcript.find(" ID (\"name\""), std::string::npos);
        // The upgrade line belongs to STARTTLS alone. Implicit TLS is encrypted as well but must
        // not produce it, so the line tells the two paths apart.
        bool upgraded =
            o.transcript.find("P: [STARTTLS] Upgraded to TLS 1.3\n") != std::string::npos;
        EXPECT_EQ(upgraded, security == kEMSecurityStartTls) << o.transcript;
    }
}

TEST_F(EMImapOpenDovecotTest, QuotedAndWrongPasswords) {
    EMAccount quoted = Account(kEMSecurityTls);
    quoted.username = ZString::FromCString("quoted");
    quoted.passwordOrToken = ZString::FromCString(kQuotedPassword);
    Opened o = emtest::OpenImap(quoted);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_NE(o.transcript.find("LOGIN \"quoted\" ********\n"), std::string::npos) << o.transcript;
    // "w rd" is the tail of the password that needs no escaping, so this search would find a leak
    // in raw or in escaped form.
    EXPECT_EQ(o.transcript.find("w rd"), std::string::npos);

    EMAccount wrong = Account(kEMSecurityTls);
    wrong.passwordOrToken = ZString::FromCString("nope");
    Opened refused = emtest::OpenImap(wrong);
    EXPECT_FALSE(refused.ok);
    // rfind with position 0 is a prefix test: the text has to start with the login failure, and
    // the server's own response code must follow inside it.
    EXPECT_EQ(refused.error.rfind("IMAP 登录失败 (", 0), 0u) << refused.error;
    EXPECT_NE(refused.error.find("[AUTHENTICATIONFAILED]"), std::string::npos) << refused.error;
}

TEST_F(EMImapOpenDovecotTest, EachMechanism) {
    for (int32_t mech : {kEMSaslPlain, kEMSaslCramMd5, kEMSaslScramSha256}) {
        for (int32_t security : {kEMSecurityTls, kEMSecurityPlain}) {
            Opened o = emtest::OpenImap(Account(security, mech));
            EXPECT_TRUE(o.ok) << mech << "/" << security << ": " << o.error << "\n" << o.transcript;
            EXPECT_EQ(o.transcript.find("s3cret"), std::string::npos);
            // A successful login alone would not prove the mechanism, as a missing one can fall
            // back to LOGIN over TLS. The AUTHENTICATE line shows that the chosen one was really
            // used.
            if (mech == kEMSaslCramMd5) {
                EXPECT_NE(o.transcript.find("AUTHENTICATE CRAM-MD5"), std::string::npos);
            } else if (mech == kEMSaslScramSha256) {
                EXPECT_NE(o.transcript.find("AUTHENTICATE SCRAM-SHA-256"), std::string::npos);
            }
        }
    }
    // Run over TLS with the mechanism on offer, so the failure comes from the password and not
    // from a missing mechanism.
    EMAccount wrong = Account(kEMSecurityTls, kEMSaslScramSha256);
    wrong.passwordOrToken = ZString::FromCString("nope");
    EXPECT_FALSE(emtest::OpenImap(wrong).ok);
}

TEST_F(EMImapOpenDovecotTest, FolderRolesOfARealList) {
    Opened o;
    Folders f = ListFolders(Account(kEMSecurityTls), &o);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(f.sent, "Sent Items");
    EXPECT_EQ(f.trash, "Papierkorb");
    EXPECT_EQ(f.spam, "Bulk Mail");
    // Found by name only, as the server gives this folder no special-use attribute. No folder is
    // marked or named as an archive, so that role stays empty.
    EXPECT_EQ(f.drafts, "Drafts");
    EXPECT_EQ(f.archive, "");
}

TEST_F(EMImapOpenDovecotTest, UntrustedCertificate) {
    // "imap.test" is not what the loopback address is called here, but the
    // certificate names it; 127.0.0.1 is named as well.
    EMAccount a = Account(kEMSecurityTls, kEMSaslLogin, "127.0.0.1");
    EXPECT_TRUE(emtest::OpenImap(a).ok);
    // A second authority, separate from the one behind the suite's server. Its certificate does
    // name localhost, the host used below, so the refusal is about the issuer and not about a name
    // mismatch.
    ztest::TrustmeCa other;
    std::string error;
    ASSERT_TRUE(other.Create({"localhost"}, &error)) << error;
    ztest::DovecotOptions opt;
    opt.users = {{"alice", "s3cret"}};
    opt.tlsCertificate = other.CertChain();
    opt.tlsKey = other.Key();
    ztest::TestServer untrusted;
    ASSERT_TRUE(untrusted.Start(ztest::DovecotSpec(opt), &error)) << error;
    // From here the same server is tried four times: on the TLS port and by STARTTLS, first with
    // the check on and then with untrusted certificates allowed.
    EMAccount tls = emtest::TestAccount("localhost", uint16_t(untrusted.Port(1)), kEMSecurityTls);
    Opened o = emtest::OpenImap(tls);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "TLS 证书校验未通过 (code=60): localhost (若为自签名内网邮局，请在账号设置中"
                       "开启「允许自签名证书」)");
    // STARTTLS: a certificate rejection is final, no TLS 1.2 retry.
    EMAccount starttls =
        emtest::TestAccount("localhost", uint16_t(untrusted.Port(0)), kEMSecurityStartTls);
    Opened upgrade = emtest::OpenImap(starttls);
    EXPECT_FALSE(upgrade.ok);
    EXPECT_NE(upgrade.error.find("code=60"), std::string::npos);
    // The command should occur exactly once. Searching again from one past the first hit would
    // reveal a second attempt after a reconnect.
    size_t first = upgrade.transcript.find("STARTTLS\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(upgrade.transcript.find("STARTTLS\n", first + 1), std::string::npos)
        << upgrade.transcript;
    // Allowed untrusted: the handshake (signature included) still has to hold.
    tls.allowInsecureTls = true;
    starttls.allowInsecureTls = true;
    // Only the flag has changed since the refusals above, so it alone accounts for the success.
    EXPECT_TRUE(emtest::OpenImap(tls).ok);
    EXPECT_TRUE(emtest::OpenImap(starttls).ok);
}

} // namespace

namespace {

// A server that offers only PLAIN and LOGIN: the chosen challenge mechanism
// falls back to LOGIN over TLS and fails, naming both, without TLS.
TEST(EMImapOpenMechanismTest, MissingMechanismNeverDowngradesInTheClear) {
    ztest::DovecotOptions o = emtest::TlsDovecot({{"alice", "s3cret"}});
    o.mechanisms = "plain login";
    ztest::TestServer dovecot;
    std::string error;
    ASSERT_TRUE(dovecot.Start(ztest::DovecotSpec(o), &error)) << error;
    // None of these three is in the server's list, so each must be refused on the plain port and
    // replaced by LOGIN on the TLS port.
    for (int32_t mech : {kEMSaslCramMd5, kEMSaslScramSha256, kEMSaslXOAuth2}) {
        // Security 2 is plain and goes with port 0; the 0 used further down is implicit TLS and
        // goes with port 1.
        EMAccount plain = emtest::TestAccount("localhost", uint16_t(dovecot.Port(0)), 2);
        plain.saslMech = mech;
        Opened refused = emtest::OpenImap(plain);
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.error.find("PLAIN LOGIN"), std::string::npos) << refused.error;
        // The quote after LOGIN matters: it matches the command with its user name, not the
        // mechanism name in the server's capability list. Not finding it shows that no password
        // login was tried in the clear.
        EXPECT_EQ(refused.transcript.find("LOGIN \""), std::string::npos) << refused.transcript;
        EMAccount tls = emtest::TestAccount("localhost", uint16_t(dovecot.Port(1)), 0);
        tls.saslMech = mech;
        Opened fallback = emtest::OpenImap(tls);
        EXPECT_TRUE(fallback.ok) << fallback.error;
        EXPECT_NE(fallback.transcript.find(" LOGIN \"alice\" ********"), std::string::npos);
    }
    EMAccount cram = emtest::TestAccount("localhost", uint16_t(dovecot.Port(0)), 2);
    cram.saslMech = kEMSaslCramMd5;
    // The text names the wanted mechanism first and then the server's own list, in the order in
    // which it was announced.
    EXPECT_EQ(emtest::OpenImap(cram).error,
              "服务器不支持 CRAM-MD5 认证，未加密连接不会降级 (服务器支持: PLAIN LOGIN)");
}

} // namespace

// A dovecot whose OpenSSL is held to TLS 1.2 (through its own OpenSSL
// configuration): STARTTLS fails on the TLS 1.3 attempt, the channel
// connects again and upgrades with TLS 1.2, and the login goes through.
TEST(EMImapOpenDovecotTls12, StartTlsRetriedWithTls12) {
    ztest::DovecotOptions o = emtest::TlsDovecot({{"alice", "s3cret"}});
    o.tls12Only = true;
    ztest::ServerSpec spec = ztest::DovecotSpec(o);
    ztest::TestServer dovecot;
    std::string error;
    ASSERT_TRUE(dovecot.Start(spec, &error)) << error;
    // This test stands outside the fixture, so it renews the token itself.
    EMProtocol::RenewCancelToken(kEMJobSync);

    EMAccount account =
        emtest::TestAccount("localhost", uint16_t(dovecot.Port(0)), kEMSecurityStartTls);
    Opened opened = emtest::OpenImap(account);
    EXPECT_TRUE(opened.ok) << opened.error << "\n" << opened.transcript << dovecot.Log();
    EXPECT_TRUE(opened.tls);
    // The unrestricted server in LoginBySecurity reports 1.3 at this point, so 1.2 here shows that
    // the second attempt made the upgrade.
    EXPECT_NE(opened.transcript.find("P: [STARTTLS] Upgraded to TLS 1.2\n"), std::string::npos)
        << opened.transcript;
    EXPECT_NE(opened.transcript.find(" LOGIN \"alice\" ********\n"), std::string::npos)
        << opened.transcript;

    // Implicit TLS gets there through the direct connect's own TLS 1.2 retry.
    EMAccount implicit =
        emtest::TestAccount("localhost", uint16_t(dovecot.Port(1)), kEMSecurityTls);
    Opened direct = emtest::OpenImap(implicit);
    EXPECT_TRUE(direct.ok) << direct.error << "\n" << direct.transcript;
}
