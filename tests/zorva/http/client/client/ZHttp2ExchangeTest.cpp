// HTTP/2 requests of the client against real servers: nghttpd (one and a
// hundred concurrent streams allowed), nginx with http2, and a scripted
// python3-h2 server for what real servers rarely do (interim responses,
// trailers, resets, a graceful GOAWAY, bad lengths, an upload it stops
// reading). Many coroutines share one client and one connection; bodies
// equal what curl --http2 gets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ZHttpTestClient.h"
#include "ZTestSupport.h"

namespace {

// A xorshift generator with a fixed seed, so each run gets the same bytes and a shorter string is
// the start of a longer one. The seed must not be 0, as the generator would then give only zeros.
std::string PseudoRandom(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < size; i++) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        s[i] = char(x);
    }
    return s;
}

class ZHttp2Exchange : public ::testing::Test {
protected:
    // Runs once for the suite. The CA must exist before the specs are built, as they copy its
    // paths, and big_ must be filled before it is added to their files. The order of specs has to
    // match the enum below, which indexes both specs and servers_.
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(ztest::MakeTestCa(&ca_, &error)) << error;
        big_ = PseudoRandom(3 << 20);
        std::vector<ztest::ServerSpec> specs = {
            ztest::NghttpdSpec(ca_, {"-m", "1", "--echo-upload"}),
            ztest::NghttpdSpec(ca_, {"-m", "100", "--echo-upload"}),
            ztest::NginxSpec(1, &ca_, " http2"),
            ztest::H2ScriptedSpec(ca_),
        };
        for (size_t i = 0; i < specs.size(); i++) {
            // The scripted server makes up its own answers, so only the real servers get files.
            if (i != kScripted) {
                specs[i].files.push_back({"www/small.txt", "hello h2\n"});
                specs[i].files.push_back({"www/big.bin", big_});
                for (int n = 0; n < kBurst; n++)
                    specs[i].files.push_back({"www/n" + std::to_string(n) + ".txt", Answer(n)});
            }
            // The pointer is stored before Start is called, so TearDownTestSuite also deletes a
            // server that failed to start. Those never reached stay null, which delete accepts.
            servers_[i] = new ztest::TestServer();
            ASSERT_TRUE(servers_[i]->Start(specs[i], &error)) << error << servers_[i]->Log();
        }
    }
    static void TearDownTestSuite() {
        for (ztest::TestServer*& s : servers_) {
            delete s;
            s = nullptr;
        }
        // The certificate folder goes last, after the servers that were given paths into it.
        ztest::RemoveTree(ca_.dir);
    }
    enum { kNghttpdOne, kNghttpdMany, kNginx, kScripted };
    static constexpr int kBurst = 40;
    // A different text (and length) for each of the burst's files.
    static std::string Answer(int n) {
        // Answer(2) is "answer 2" on three lines. As text and length both depend on n, an answer
        // delivered to the wrong stream can't pass for the right one.
        std::string s;
        for (int i = 0; i <= n; i++)
            s += "answer " + std::to_string(n) + "\n";
        return s;
    }
    static std::string Url(int server, const std::string& path) {
        return "https://localhost:" + std::to_string(servers_[server]->Port()) + path;
    }
    // The settings shared by these tests. The trust anchor must be in place before the first
    // request, because each server presents a leaf of the test CA. Without keepAlive the checks
    // for a single connection would have nothing to count on.
    static void Configure(ZHttpClient* client) {
        client->AddTrustAnchor(ZBytes::FromData(ca_.caPem.data(), uint32_t(ca_.caPem.size())));
        client->http2Mode = 1;
        client->keepAlive = true;
    }

    // The CA, the large body and the servers are shared by the whole suite, while each test gets a
    // loop of its own.
    static inline ztest::TestCa ca_;
    static inline std::string big_;
    static inline ztest::TestServer* servers_[4] = {};
    ztest::NetLoop loop_;
};

TEST_F(ZHttp2Exchange, ManyCoroutinesShareOneConnection) {
    const char* names[] = {"nghttpd, 1 stream", "nghttpd, 100 streams", "nginx"};
    for (int server : {kNghttpdOne, kNghttpdMany, kNginx}) {
        SCOPED_TRACE(names[server]);
        ZHttpClient client(loop_.Loop());
        Configure(&client);
        int newConnections = 0, good = 0;
        std::vector<std::function<void()>> bodies;
        for (int c = 0; c < 10; c++) {
            // The index is captured by value because the loop variable is gone when the bodies
            // run. The rest is captured by reference and lives until RunAll returns.
            bodies.push_back([&, c] {
                for (int i = 0; i < 10; i++) {
                    // Coroutines 0 to 3 each fetch the large file once, at the request with their
                    // own number, so 4 large downloads overlap with 96 small ones.
                    bool big = i == c % 10 && c < 4;
                    ZHttpResponse r;
                    bool ok =
                        client.Get(Url(server, big ? "/big.bin" : "/small.txt").c_str(), &r, 20000);
                    EXPECT_TRUE(ok) << client.LastError();
                    EXPECT_EQ(r.status, 200);
                    EXPECT_EQ(std::string(r.version.CStr()), "2");
                    // Summed over all 100 responses, so the 1 expected below means that one
                    // request opened the connection and the other 99 used it.
                    newConnections += r.newConnection;
                    good += ok && ztest::BodyText(r.body) == (big ? big_ : "hello h2\n");
                }
            });
        }
        ASSERT_TRUE(loop_.RunAll(bodies, 60000));
        EXPECT_EQ(good, 100);
        EXPECT_EQ(newConnections, 1);
    }
}

// Coroutines that start in the same turn of the loop send their requests
// together (HEADERS of many streams, and uploads, in one write); each still
// gets its own answer, on the new connection and again on the kept one.
TEST_F(ZHttp2Exchange, ABurstOfCoroutinesGetsEachItsOwnAnswer) {
    const char* names[] = {"nghttpd, 1 stream", "nghttpd, 100 streams", "nginx"};
    for (int server : {kNghttpdOne, kNghttpdMany, kNginx}) {
        SCOPED_TRACE(names[server]);
        ZHttpClient client(loop_.Loop());
        Configure(&client);
        // Only the two nghttpd servers were started with --echo-upload; nginx gets plain GETs.
        bool echoes = server != kNginx;
        // The client outlives the rounds, so the second one finds the connection that the first
        // one opened: one new connection in round 0, none in round 1.
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round == 0 ? "new connection" : "kept connection");
            int good = 0, newConnections = 0;
            std::vector<std::function<void()>> bodies;
            for (int n = 0; n < kBurst; n++) {
                bodies.push_back([&, n] {
                    ZHttpResponse r;
                    // With 40 coroutines, n = 1, 4, ... 37 upload, which makes 13 POSTs among 27
                    // GETs.
                    bool upload = echoes && n % 3 == 1;
                    std::string expected = upload ? "upload " + std::to_string(n) : Answer(n);
                    std::string url = Url(server, "/n" + std::to_string(n) + ".txt");
                    // Points into expected, a local of the coroutine that stays alive until Post
                    // has returned.
                    auto* data = reinterpret_cast<const uint8_t*>(expected.data());
                    bool ok = upload ? client.Post(url.c_str(), data, int32_t(expected.size()),
                                                   "text/plain", &r, 20000)
                                     : client.Get(url.c_str(), &r, 20000);
                    EXPECT_TRUE(ok) << n << ": " << client.LastError();
                    newConnections += r.newConnection;
                    good += ok && r.status == 200 && ztest::BodyText(r.body) == expected;
                });
            }
            ASSERT_TRUE(loop_.RunAll(bodies, 60000));
            EXPECT_EQ(good, kBurst);
            EXPECT_EQ(newConnections, round == 0 ? 1 : 0);
        }
    }
}

TEST_F(ZHttp2Exchange, BodiesEqualCurl) {
    ZHttpClient client(loop_.Loop());
    Configure(&client);
    for (const char* path : {"/big.bin", "/small.txt"}) {
        SCOPED_TRACE(path);
        ZHttpResponse r;
        ASSERT_TRUE(loop_.Run(
            [&] { ASSERT_TRUE(client.Get(Url(kNghttpdMany, path).c_str(), &r, 20000)); }));
        // curl runs after the client is done, outside the loop, and trusts the same CA. Its output
        // is the bare body, as -s silences the progress display.
        std::string curl = ztest::Run("curl -s --http2 --cacert " + ca_.dir + "/ca.pem " +
                                      Url(kNghttpdMany, path));
        EXPECT_EQ(ztest::BodyText(r.body), curl);
        // The announced length has to be that of the body curl received, not just of what our
        // client kept.
        EXPECT_EQ(r.contentLength, int64_t(curl.size()));
    }
}

TEST_F(ZHttp2Exchange, UploadsFollowTheWindows) {
    // 1 MiB is far more than HTTP/2's default flow-control window of 65535 bytes, so with such a
    // window the upload has to pause and go on as the server grants more.
    std::string upload = PseudoRandom(1 << 20);
    for (int server : {kNghttpdOne, kNghttpdMany}) {
        ZHttpClient client(loop_.Loop());
        Configure(&client);
        ZHttpResponse r;
        ASSERT_TRUE(loop_.Run([&] {
            ASSERT_TRUE(client.Post(Url(server, "/small.txt").c_str(),
                                    reinterpret_cast<const uint8_t*>(upload.data()),
                                    int32_t(upload.size()), "application/x-test", &r, 20000))
                << client.LastError();
        }));
        EXPECT_EQ(r.status, 200);
        // Compared inside EXPECT_TRUE so that a failure doesn't print a megabyte of binary data.
        EXPECT_TRUE(ztest::BodyText(r.body) == upload);
        // The counter covers the body alone; frame headers or request headers in it would make it
        // larger than the upload.
        EXPECT_EQ(client.bytesSent, upload.size());
    }
}

TEST_F(ZHttp2Exchange, BodyCapResetsOnlyThatStream) {
    ZHttpClient client(loop_.Loop());
    Configure(&client);
    // Between the two files: /big.bin has 3 MiB and must fail, /small.txt has 9 bytes and must
    // pass.
    client.maxBodyBytes = 100000;
    ZHttpResponse big, small;
    bool bigOk = true, smallOk = false;
    ASSERT_TRUE(loop_.RunAll(
        {[&] { bigOk = client.Get(Url(kNghttpdMany, "/big.bin").c_str(), &big, 20000); },
         [&] { smallOk = client.Get(Url(kNghttpdMany, "/small.txt").c_str(), &small, 20000); }}));
    EXPECT_FALSE(bigOk);
    EXPECT_EQ(big.body.Size(), 0);
    EXPECT_TRUE(smallOk);
    EXPECT_EQ(ztest::BodyText(small.body), "hello h2\n");
    // A sum of 1 shows that both requests used the same connection, so the small answer survived
    // next to the failed one and not on a connection of its own.
    EXPECT_EQ(big.newConnection + small.newConnection, 1);
    // The error code belongs to the client, not to a request, so it is checked with a request that
    // runs alone.
    ZHttpResponse alone;
    ASSERT_TRUE(loop_.Run([&] {
        EXPECT_FALSE(client.Get(Url(kNghttpdMany, "/big.bin").c_str(), &alone, 20000));
        EXPECT_EQ(client.LastError(), kZNetResultReceiveFailed);
    }));
}

TEST_F(ZHttp2Exchange, ScriptedAnswers) {
    std::string sixteen, seventeen;
    // Sixteen extra lines are the most that are sent. The row with Connection and HOST added has
    // 18 lines and still passes, so those two don't count. One line more, here Authorization,
    // fails the request instead of being left out silently.
    for (int i = 0; i < 16; i++)
        sixteen += "X-Line-" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
    seventeen = sixteen + "Authorization: Bearer not-dropped\r\n";
    // A block the encoder refuses (over 16 MiB) fails before any stream opens.
    std::string huge = "X-Huge: " + std::string(17 << 20, 'h') + "\r\n";
    // A null body or notInHeaders is not checked, and neither is an empty inHeaders. A status of
    // -1 goes with requests that fail before they are sent.
    struct Case {
        const char* path;
        std::string extra;
        bool ok;
        int32_t error;
        int32_t status;
        const char* body;
        const char* inHeaders;
        const char* notInHeaders;
    } cases[] = {
        {"/interim", "", true, 0, 200, "final", "x-final: yes", "link"},
        {"/trailers", "", true, 0, 200, "body", "", "x-trailer"},
        {"/short", "", false, kZNetResultBodyShort, 200, nullptr, "", nullptr},
        {"/two-lengths", "", false, kZNetResultHttpsOnly, 200, nullptr, "", nullptr},
        {"/headers", "Connection: x\r\nHOST: h\r\n" + sixteen, true, 0, 200, nullptr, "", nullptr},
        {"/headers", seventeen, false, kZNetResultSendFailed, -1, nullptr, "", nullptr},
        {"/hello", huge, false, kZNetResultSendFailed, -1, nullptr, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (" " + std::to_string(c.extra.size())));
        ZHttpClient client(loop_.Loop());
        Configure(&client);
        // The block is set directly, since a case holds several lines at once.
        client.extraHeaders = ZString::FromData(c.extra.data(), int32_t(c.extra.size()));
        ZHttpResponse r;
        ASSERT_TRUE(loop_.Run(
            [&] { EXPECT_EQ(client.Get(Url(kScripted, c.path).c_str(), &r, 10000), c.ok); }));
        EXPECT_EQ(client.LastError(), c.error);
        EXPECT_EQ(r.status, c.status);
        std::string headers = r.headers.CStr();
        if (c.body) {
            EXPECT_EQ(ztest::BodyText(r.body), c.body);
        }
        if (*c.inHeaders) {
            EXPECT_NE(headers.find(c.inHeaders), std::string::npos) << headers;
        }
        if (c.notInHeaders) {
            EXPECT_EQ(headers.find(c.notInHeaders), std::string::npos) << headers;
        }
        // The server sends back the headers it received. Names arrive in lower case, as HTTP/2
        // requires, and Connection and Host must be gone: HTTP/2 forbids the first and carries the
        // host in :authority.
        if (c.status == 200 && std::string(c.path) == "/headers") {
            std::string sent = ztest::BodyText(r.body);
            EXPECT_NE(sent.find("x-line-15: v15\n"), std::string::npos) << sent;
            EXPECT_EQ(sent.find("connection"), std::string::npos) << sent;
            EXPECT_EQ(sent.find("host:"), std::string::npos) << sent;
        }
        // Only a body shorter than announced marks the response as truncated; the other failures
        // leave the flag at 0.
        EXPECT_EQ(r.truncated, c.error == kZNetResultBodyShort ? 1 : 0);
    }
}

// Frames that cost the client an answer and move no stream on end the
// connection as a RST_STREAM flood does, long before the time-out; a body
// trickled a byte at a time ends at the time-out (bound: + 10 % and 300 ms
// for loaded CI machines).
TEST_F(ZHttp2Exchange, FloodsAndTricklesEndInTime) {
    const struct {
        const char* path;
        int32_t error;
        const char* goAway; // what the server must have read, or null
    } cases[] = {
        {"/ping-flood", kZNetResultReceiveFailed, "goaway 11 rapid PING flood"},
        {"/settings-flood", kZNetResultReceiveFailed, "goaway 11 rapid SETTINGS flood"},
        {"/trickle", kZNetResultTimedOut, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ZHttpClient client(loop_.Loop());
        Configure(&client);
        ZHttpResponse r;
        int64_t elapsed = 0;
        ASSERT_TRUE(loop_.Run([&] {
            // The clock is read inside the coroutine, so the time to set up the loop doesn't
            // count.
            int64_t start = ztest::NowMs();
            EXPECT_FALSE(client.Get(Url(kScripted, c.path).c_str(), &r, 2000));
            elapsed = ztest::NowMs() - start;
        }));
        EXPECT_EQ(client.LastError(), c.error);
        EXPECT_LE(elapsed, 2200 + 300);
        // The trickle must last until the time-out of 2000 ms, less 50 ms for timer slack. An
        // earlier end would mean that something other than the time-out stopped it.
        if (!c.goAway) {
            EXPECT_GE(elapsed, 1950);
            continue;
        }
        // Half the time-out, so a flood that merely ran into the time-out would fail here.
        EXPECT_LT(elapsed, 1000);
        std::string log;
        // The server may log the GOAWAY after the client has already returned, so the log is read
        // again every 20 ms, for up to 5 seconds. The 11 in the expected text is HTTP/2's
        // ENHANCE_YOUR_CALM code.
        for (int i = 0; i < 250 && log.find(c.goAway) == std::string::npos; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            log = servers_[kScripted]->Log();
        }
        EXPECT_NE(log.find(c.goAway), std::string::npos) << log;
    }
}

// The server opens wide windows and stops reading: the upload ends by the
// request's time-out (+ 10 %) with the time-out's code.
TEST_F(ZHttp2Exchange, AnUploadTheServerStopsReadingEndsInTime) {
    ZHttpClient client(loop_.Loop());
    Configure(&client);
    std::string body(16 << 20, 'u');
    ZHttpResponse r;
    int64_t elapsed = 0;
    ASSERT_TRUE(loop_.Run([&] {
        int64_t start = ztest::NowMs();
        EXPECT_FALSE(client.Post(Url(kScripted, "/stall-upload").c_str(),
                                 reinterpret_cast<const uint8_t*>(body.data()),
                                 int32_t(body.size()), "application/octet-stream", &r, 2000));
        elapsed = ztest::NowMs() - start;
    }));
    EXPECT_EQ(client.LastError(), kZNetResultTimedOut);
    // The lower bound rules out an upload that failed at once for some other reason; the upper one
    // is the time-out of 2000 ms plus 10 %.
    EXPECT_GE(elapsed, 1950);
    EXPECT_LE(elapsed, 2200);
}

TEST_F(ZHttp2Exchange, PeerResetFailsOnlyItsStream) {
    ZHttpClient client(loop_.Loop());
    Configure(&client);
    // Both flags start at the value the test must not end with, so a coroutine that never ran
    // can't pass.
    bool slowOk = false, resetOk = true;
    ZHttpResponse slow, reset;
    ASSERT_TRUE(loop_.RunAll(
        {[&] { slowOk = client.Get(Url(kScripted, "/slow").c_str(), &slow, 10000); },
         [&] { resetOk = client.Get(Url(kScripted, "/reset").c_str(), &reset, 10000); }}));
    EXPECT_TRUE(slowOk);
    EXPECT_EQ(ztest::BodyText(slow.body), "slow");
    EXPECT_FALSE(resetOk);
    // The reset counts as a failure of one stream only if both requests shared a connection, which
    // the sum of 1 proves.
    EXPECT_EQ(slow.newConnection + reset.newConnection, 1);
}

TEST_F(ZHttp2Exchange, GracefulGoAwayRetriesWhatTheServerNeverSaw) {
    ZHttpClient client(loop_.Loop());
    Configure(&client);
    ASSERT_TRUE(loop_.Run([&] {
        ZHttpResponse first, second, count;
        // This request opens the connection that /unseen then starts on, and its body is the
        // server's count of connections so far.
        ASSERT_TRUE(client.Get(Url(kScripted, "/connections").c_str(), &count, 10000));
        int before = std::stoi(ztest::BodyText(count.body));
        ASSERT_TRUE(client.Get(Url(kScripted, "/unseen").c_str(), &second, 10000))
            << client.LastError();
        EXPECT_EQ(ztest::BodyText(second.body), "seen");
        // The request succeeds although the server gave up the first connection, and its answer
        // comes from a new one. The last count goes over that new connection too, so it must be
        // exactly one higher; a second retry would make it two.
        EXPECT_EQ(second.newConnection, 1);
        ASSERT_TRUE(client.Get(Url(kScripted, "/connections").c_str(), &count, 10000));
        EXPECT_EQ(std::stoi(ztest::BodyText(count.body)), before + 1);
    }));
}

} // namespace
