// XOAUTH2 against dovecot's oauth2 passdb, which asks a local token
// introspection endpoint whether the bearer token is valid.
#include "EMImapOpen.h"
#include "EMJobTestSupport.h"
#include "EMMailChannel.h"
#include "ZIMAPClient.h"
#include "ZTestDovecot.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

namespace {

using emtest::Str;

// The introspection endpoint is started with this same array, so the token it is told to expect
// and the one the client sends cannot drift apart.
constexpr char kToken[] = "ya29.test-bearer-0123456789abcdef";

TEST(EMImapXoauth2Test, BearerTokenChecked) {
    std::string error;
    ztest::TestServer endpoint;
    ASSERT_TRUE(endpoint.Start(
        emtest::PythonServer("introspect", "oauth2_introspect.py", {"{port}", kToken, "alice"}),
        &error))
        << error;
    ztest::DovecotOptions o = emtest::TlsDovecot({{"alice", "s3cret"}});
    o.mechanisms = "plain login xoauth2";
    // This passdb answers only the xoauth2 mechanism. Its args path must end in the file name
    // pushed into spec.files below, or dovecot has no introspection settings to read.
    o.extraConfig = "passdb {\n  driver = oauth2\n  mechanisms = xoauth2\n"
                    "  args = {dir}/oauth2.conf.ext\n}\n";
    ztest::ServerSpec spec = ztest::DovecotSpec(o);
    // The URL contains the endpoint's port, so the endpoint has to be running before this text is
    // built.
    spec.files.push_back({"oauth2.conf.ext", "introspection_mode = post\n"
                                             "introspection_url = http://127.0.0.1:" +
                                                 std::to_string(endpoint.Port()) +
                                                 "/introspect\n"
                                                 "username_attribute = username\n"
                                                 "active_attribute = active\n"
                                                 "active_value = true\n"});
    ztest::TestServer dovecot;
    ASSERT_TRUE(dovecot.Start(spec, &error)) << error;

    // The wrong token shows that the verdict depends on the token: a server that accepted any
    // bearer would pass the first round and fail the second.
    for (const char* token : {kToken, "ya29.wrong"}) {
        EMAccount a =
            emtest::TestAccount("localhost", uint16_t(dovecot.Port(1)), kEMSecurityTls, token);
        a.saslMech = kEMSaslXOAuth2;
        emtest::ImapOpened opened = emtest::OpenImap(a);
        bool ok = opened.ok;
        const std::string& transcript = opened.transcript;
        const std::string& message = opened.error;
        // This compares addresses, not text. It works because the list holds kToken itself; an
        // equal string stored elsewhere could count as invalid.
        bool valid = token == kToken;
        EXPECT_EQ(ok, valid) << message << "\n" << transcript << dovecot.Log();
        EXPECT_NE(transcript.find(" AUTHENTICATE XOAUTH2 ********"), std::string::npos)
            << transcript;
        EXPECT_EQ(transcript.find("ya29"), std::string::npos);
        if (!valid) {
            // rfind with position 0 can match only at the start, so the prefix is fixed while the
            // reason inside the parentheses stays open.
            EXPECT_EQ(message.rfind("IMAP 登录失败 (", 0), 0u) << message;
        }
    }
}

} // namespace
