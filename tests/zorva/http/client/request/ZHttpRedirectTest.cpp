// Requests and redirects against the scripted server, with curl -L as the
// second opinion where its rules agree with the client's.
#include <gtest/gtest.h>

#include <string>

#include "ZHttpTestClient.h"

namespace {

// Runs whole requests through the client and checks what it follows, refuses and sends on after a
// redirect. Plain and Tls build addresses on the suite's shared servers, and WithClient hands each
// test body a client to set up. Settings changed on that client last for the rest of the body, so
// the order of the steps matters. Several server paths report back what arrived: /echo gives the
// method and body, /head the request head, and /to? redirects to the text after the question mark.
class ZHttpRedirects : public ztest::ScriptedSuite<::testing::Test> {
protected:
    // The host can be changed to localhost, which reaches the same server under another name and
    // so counts as another origin.
    static std::string Plain(const std::string& path, const char* host = "127.0.0.1") {
        return peers_->PlainUrl(path, host);
    }
    static std::string Tls(const std::string& path) { return peers_->TlsUrl(path); }
};

TEST_F(ZHttpRedirects, AgreeWithCurl) {
    struct Case {
        std::string url;
        const char* method;
        const char* body;
        const char* curlArgs;
    } cases[] = {
        {Plain("/hops/5"), "GET", nullptr, ""},
        {Plain("/303"), "POST", "payload", "-d payload"},
        {Plain("/307"), "POST", "payload", "-d payload"},
        {Plain("/to?/hops/2"), "GET", nullptr, ""},
        {Tls("/hops/3"), "GET", nullptr, ""},
    };
    for (const Case& c : cases) {
        // The limit of 5 equals the client's own default. The -w text adds a new line with the
        // status and the number of redirects after the body, so /hops/5 ends in "200 5".
        std::string curl =
            ztest::Run("curl -s -L --max-redirs 5 --cacert " + peers_->ca.dir + "/ca.pem " +
                       c.curlArgs + " -w '\n%{http_code} %{num_redirects}' '" + c.url + "'");
        WithClient([&](ZHttpClient* client) {
            ZHttpResponse r;
            int32_t length = c.body ? int32_t(strlen(c.body)) : 0;
            // The content type is the one curl sends with -d, so both send the same kind of form
            // post.
            ASSERT_TRUE(client->Perform(
                c.method, c.url.c_str(), (const uint8_t*)c.body, length, nullptr, nullptr, -1,
                c.body ? "application/x-www-form-urlencoded" : nullptr, &r, 5000))
                << c.url;
            // Built in the layout of curl's output, so one comparison covers body, final status
            // and redirect count.
            std::string ours = ztest::BodyText(r.body) + "\n" + std::to_string(r.status) + " " +
                               std::to_string(r.redirects);
            EXPECT_EQ(ours, curl) << c.url;
        });
    }
}

TEST_F(ZHttpRedirects, LimitsAndRefusals) {
    WithClient([&](ZHttpClient* client) {
        ZHttpResponse r;
        // The sixth 3xx is the result.
        ASSERT_TRUE(client->Get(Plain("/hops/6").c_str(), &r, 5000));
        EXPECT_EQ(r.status, 302);
        // Five hops were followed; the sixth answer is handed back as a success with its 302
        // status.
        EXPECT_EQ(r.redirects, 5);
        // https never goes down to http: the 302 is the result.
        std::string down = Tls("/to?" + Plain("/echo"));
        ASSERT_TRUE(client->Get(down.c_str(), &r, 5000));
        EXPECT_EQ(r.status, 302);
        // A Location too long for its field is never followed, nor cut.
        EXPECT_FALSE(client->Get(Plain("/long-location").c_str(), &r, 5000));
        EXPECT_EQ(client->LastError(), 1);
        EXPECT_EQ(r.status, 302);
        EXPECT_TRUE(r.location.IsEmpty());
        // Over TLS the field holds 2047 bytes: 3000 is still too long.
        EXPECT_FALSE(client->Get(Tls("/long-location").c_str(), &r, 5000));
        EXPECT_EQ(client->LastError(), 1);
        // A negative limit refuses the request itself, even for /echo, which does not redirect.
        // Zero still sends it and returns the first 3xx unfollowed.
        client->maxRedirects = -1;
        EXPECT_FALSE(client->Get(Plain("/echo").c_str(), &r, 5000));
        EXPECT_EQ(client->LastError(), 1);
        client->maxRedirects = 0;
        ASSERT_TRUE(client->Get(Plain("/hops/1").c_str(), &r, 5000));
        EXPECT_EQ(r.status, 302);
    });
}

// The names are written in mixed case because the removal must not depend on it.
TEST_F(ZHttpRedirects, CredentialsStayWithTheirOrigin) {
    WithClient([&](ZHttpClient* client) {
        client->AddHeader("Authorization: Basic c2VjcmV0");
        client->AddHeader("cookie: a=b");
        client->AddHeader("PROXY-AUTHORIZATION: x");
        client->AddHeader("X-Keep: 1");
        // Kept to show at the end that fields are left out of the redirected request alone and not
        // removed from the client's own list.
        std::string owner = client->extraHeaders.CStr();
        ZHttpResponse r;
        // A relative target stays on the same origin, so the credentials go along.
        ASSERT_TRUE(client->Get(Plain("/to?/head").c_str(), &r, 5000));
        EXPECT_NE(ztest::BodyText(r.body).find("Authorization: Basic"), std::string::npos);
        ASSERT_TRUE(client->Get(Plain("/to?" + Plain("/head", "localhost")).c_str(), &r, 5000));
        std::string head = ztest::BodyText(r.body);
        EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
        EXPECT_EQ(head.find("cookie"), std::string::npos) << head;
        EXPECT_EQ(head.find("PROXY"), std::string::npos) << head;
        EXPECT_NE(head.find("X-Keep: 1"), std::string::npos) << head;
        EXPECT_EQ(std::string(client->extraHeaders.CStr()), owner);
    });
}

TEST_F(ZHttpRedirects, HstsUpgradeAndHttpsOnly) {
    WithClient([&](ZHttpClient* client) {
        ZHttpResponse r;
        // A known HSTS host is asked over https, on the port given.
        client->hsts.Update("localhost", 1000, false, uint64_t(time(nullptr)));
        // A trailing dot names the same host and must not get round the entry.
        EXPECT_TRUE(client->IsHstsHost("localhost."));
        // The URL says http but has the TLS server's port, so the request can succeed only if the
        // client really switches to https.
        std::string url = "http://localhost:" + std::to_string(peers_->tls.Port()) + "/echo";
        ASSERT_TRUE(client->Get(url.c_str(), &r, 5000));
        EXPECT_EQ(ztest::BodyText(r.body), "GET ");
        ASSERT_TRUE(
            client->Post(Plain("/echo").c_str(), (const uint8_t*)"y", 1, nullptr, &r, 5000));
        EXPECT_EQ(ztest::BodyText(r.body), "POST y");
        // https only refuses http URLs and http redirect targets.
        client->httpsOnly = true;
        EXPECT_FALSE(client->Get(Plain("/echo").c_str(), &r, 5000));
        EXPECT_EQ(client->LastError(), 1);
        EXPECT_FALSE(
            client->Post(Plain("/echo").c_str(), (const uint8_t*)"x", 1, nullptr, &r, 5000));
        EXPECT_EQ(client->LastError(), 1);
        ASSERT_TRUE(client->Post(Tls("/echo").c_str(), (const uint8_t*)"x", 1, nullptr, &r, 5000));
        EXPECT_EQ(ztest::BodyText(r.body), "POST x");
        // POST never follows redirects.
        ASSERT_TRUE(client->Post(Tls("/hops/1").c_str(), nullptr, 0, nullptr, &r, 5000));
        EXPECT_EQ(r.status, 302);
    });
}

// A forward proxy gets the whole URL without its fragment; a server whose
// certificate the client does not trust is refused with 60.
TEST_F(ZHttpRedirects, ProxyTargetAndRejectedCertificate) {
    // The plain server plays the proxy here. The .invalid name is reserved and never resolves, so
    // an answer shows that the client left the name to the proxy.
    WithClient([&](ZHttpClient* client) {
        client->httpProxyHost.SetCString("127.0.0.1");
        client->httpProxyPort = uint16_t(peers_->plain.Port());
        ZHttpResponse r;
        ASSERT_TRUE(client->Get("http://example.invalid:81/head?x#frag", &r, 5000));
        // rfind from position 0 tests for a prefix; the rest of the head is not compared.
        EXPECT_EQ(ztest::BodyText(r.body).rfind("GET http://example.invalid:81/head?x HTTP/1.1\r\n"
                                                "Host: example.invalid:81\r\n",
                                                0),
                  0u)
            << ztest::BodyText(r.body);
    });
    // This client is built by hand because WithClient would give it the test CA as an anchor, and
    // the certificate would then be accepted.
    ASSERT_TRUE(loop_.Run([&] {
        ZHttpClient client(loop_.Loop());
        ZHttpResponse r;
        EXPECT_FALSE(client.Get(Tls("/echo").c_str(), &r, 5000));
        EXPECT_EQ(client.LastError(), 60);
        EXPECT_EQ(r.certificateError, 60);
        // The same client and URL now succeed, so the refusal came from the certificate check and
        // not from the connection.
        client.insecure = true;
        EXPECT_TRUE(client.Get(Tls("/echo").c_str(), &r, 5000));
    }));
}

TEST_F(ZHttpRedirects, BodyCallbackSeesOnlyTheFinalBody) {
    WithClient([&](ZHttpClient* client) {
        std::string seen;
        // A lambda without captures converts to the plain function pointer, so the string is
        // reached through the user argument. It is declared before the request and outlives it.
        client->bodyCallback = [](const uint8_t* data, int32_t length, void* user) {
            static_cast<std::string*>(user)->append((const char*)data, size_t(length));
            return true;
        };
        client->callbackUser = &seen;
        ZHttpResponse r;
        ASSERT_TRUE(client->Get(Plain("/hops/2").c_str(), &r, 5000));
        // Bytes from the two redirect answers would show up here before "arrived".
        EXPECT_EQ(seen, "arrived");
        // With a callback set, the body goes there and is not also collected in the response.
        EXPECT_EQ(r.body.Size(), 0);
    });
}

} // namespace
