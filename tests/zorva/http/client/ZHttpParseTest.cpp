// The network-free parts of the client: URLs (against python's
// urllib.parse), response heads, chunked bodies, request heads, redirect
// targets and the preload list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZHttpChunked.h"
#include "ZHttpRedirect.h"
#include "ZHttpRequestHead.h"
#include "ZHttpResponseHead.h"
#include "ZHttpTestClient.h"
#include "ZHttpUrl.h"

namespace {

// Flattens a parsed URL into one line of scheme, host, port and target, the same shape the python
// script below prints, so that both can be compared as strings. A refused URL gives "reject",
// which has no spaces and so can't equal an accepted one.
std::string Parsed(const char* url) {
    ZHttpUrl u;
    if (!ZHttpParseUrl(url, &u)) return "reject";
    return std::string(u.https ? "https " : "http ") + u.host.CStr() + " " +
           std::to_string(u.port) + " " + u.target.CStr();
}

TEST(ZHttpParseUrl, AgreesWithUrllib) {
    const std::vector<std::string> urls = {
        "https://example.com",           "http://example.com/a/b?c=d#frag",
        "https://[::1]:8443/p?q#f",      "HTTPS://example.com:444/x",
        "http://example.com?only=query", "http://a.b.c:1/",
        "https://example.com:65535/z",   "http://example.com/#",
        "http://127.0.0.1:8080/x?y#z",   "https://Example.COM/Path",
    };
    std::string script = "import urllib.parse,sys\nfor u in sys.argv[1:]:\n"
                         " p=urllib.parse.urlsplit(u); t=p.path or '/'\n"
                         " t+= ('?'+p.query) if p.query else ''\n"
                         " print(p.scheme.lower(), p.hostname, p.port or (443 if "
                         "p.scheme.lower()=='https' else 80), t)\n";
    std::string cmd = "python3 -c \"" + script + "\"";
    // The single quotes keep the shell from acting on ?, # and [ in a URL, so a URL added to the
    // list must not contain a single quote itself.
    for (const std::string& u : urls)
        cmd += " '" + u + "'";
    std::string out = ztest::Run(cmd);
    size_t at = 0;
    for (const std::string& u : urls) {
        // The script prints one line per URL in argument order, so a single cursor pairs them up.
        // If python prints nothing, find returns npos, expected is empty and the cursor wraps to
        // 0, so each URL fails its comparison and nothing throws.
        size_t nl = out.find('\n', at);
        std::string expected = out.substr(at, nl - at);
        at = nl + 1;
        std::string ours = Parsed(u.c_str());
        // urllib lower-cases the host; ours keeps it as written.
        for (char& c : ours)
            c = char(tolower(c));
        // The expected line is lowered too because its path keeps its case: "/Path" would
        // otherwise differ from the "/path" just made of ours.
        for (char& c : expected)
            c = char(tolower(c));
        EXPECT_EQ(ours, expected) << u;
    }
}

TEST(ZHttpParseUrl, Rejects) {
    // The element type is spelled out because nullptr would not deduce to the same type as the
    // string literals. The ports 0 and 65536 are the nearest values outside the valid range; 65535
    // is accepted in the test above.
    for (const char* bad : std::initializer_list<const char*>{
             "http://user@example.com/", "http://exa mple.com/", "http://example.com:0/",
             "http://example.com:65536/", "ftp://example.com/", "http://[::1/", "http://[::1]x/",
             "http://a\\b/", "http:///x", "http://example.com:12a/", "http://example.com:123456/",
             nullptr})
        EXPECT_EQ(Parsed(bad), "reject") << (bad ? bad : "null");
    // A host of 254 characters is one more than the 253 that a DNS name can have in text form.
    std::string longHost = "http://" + std::string(254, 'a') + "/";
    EXPECT_EQ(Parsed(longHost.c_str()), "reject");
}

// One header block, without a line break at its end, and what must come of it. A contentLength of
// -1 means no usable length, and an hstsAge of -1 means no usable policy.
struct HeadCase {
    const char* lines;
    int64_t contentLength;
    bool malformed;
    bool chunked;
    int64_t hstsAge;
    bool hstsSub;
};

TEST(ZHttpResponseHead, CommonParser) {
    // Repeated Content-Length lines pass when they agree (5 and 5) and make the head malformed
    // when they differ (5 and 6). Numbers too large for 64 bits are treated differently by field:
    // a Content-Length is malformed, while a max-age is clamped to the largest int64. A faulty
    // Strict-Transport-Security line only loses its policy and never makes the head malformed in
    // these cases.
    const HeadCase cases[] = {
        {"Content-Length: 5\r\nContent-Length: 5", 5, false, false, -1, false},
        {"Content-Length: 5\r\nContent-Length: 6", -1, true, false, -1, false},
        {"content-length:  12 \t", 12, false, false, -1, false},
        {"Content-Length: 1x", -1, true, false, -1, false},
        {"Content-Length: 99999999999999999999", -1, true, false, -1, false},
        {"Transfer-Encoding: gzip, chunked", -1, false, true, -1, false},
        {"Strict-Transport-Security: max-age=\"31536000\"; includeSubDomains", -1, false, false,
         31536000, true},
        {"Strict-Transport-Security: max-age=1; max-age=2", -1, false, false, -1, false},
        {"Strict-Transport-Security: includeSubDomains", -1, false, false, -1, false},
        {"Strict-Transport-Security: max-age=10; includeSubDomains=1", -1, false, false, -1, false},
        {"Strict-Transport-Security: ;; max-age=99999999999999999999999 ;", -1, false, false,
         0x7fffffffffffffffLL, false},
    };
    for (const HeadCase& c : cases) {
        // The response and the flag are new for each case, so nothing set by one block can satisfy
        // the next.
        ZHttpResponse r;
        bool malformed = false;
        ZHttpParseResponseHeaders(c.lines, int32_t(strlen(c.lines)), &r, &malformed);
        EXPECT_EQ(r.contentLength, c.contentLength) << c.lines;
        EXPECT_EQ(malformed, c.malformed) << c.lines;
        EXPECT_EQ(r.chunked != 0, c.chunked) << c.lines;
        EXPECT_EQ(r.hstsMaxAge, c.hstsAge) << c.lines;
        EXPECT_EQ(r.hstsIncludeSubdomains != 0, c.hstsSub) << c.lines;
    }
}

TEST(ZHttpResponseHead, FieldsCapsAndTlsReread) {
    // 1500 letters are more than the common parser keeps for a Location, but not more than the TLS
    // reread keeps, so one block shows both behaviours.
    std::string loc(1500, 'l');
    std::string lines = "Server: " + std::string(100, 's') + "\r\nLocation: " + loc +
                        "\r\nConnection: Keep-Alive\r\nStrict-Transport-Security: "
                        "max-age=\"31536000\"; includeSubDomains";
    ZHttpResponse r;
    bool malformed = false;
    ZHttpParseResponseHeaders(lines.data(), int32_t(lines.size()), &r, &malformed);
    // An overlong Server value is cut to 63 characters. An overlong Location is dropped whole and
    // flagged instead, since a cut URL would lead somewhere else.
    EXPECT_EQ(r.server.Length(), 63);
    EXPECT_TRUE(r.location.IsEmpty());
    EXPECT_TRUE(r.locationTooLong);
    EXPECT_TRUE(r.keepAlive);
    bool mustClose = false;
    // The second pass works on the response the first one filled and replaces fields in it:
    // location now holds all 1500 letters, and the quoted max-age, which the common parser reads
    // as 31536000, becomes 0.
    ZHttpRereadTlsHeaders(lines.data(), int32_t(lines.size()), &r, &mustClose);
    EXPECT_EQ(std::string(r.location.CStr()), loc);
    EXPECT_EQ(r.hstsMaxAge, 0); // the quote is not a digit
    EXPECT_TRUE(r.hstsIncludeSubdomains);
    // HeaderValue searches the raw block in headers, so the test puts a known one there. Names
    // match without regard to case, and an absent name gives an empty string.
    r.headers = ZString::FromData(lines.data(), int32_t(lines.size()));
    EXPECT_EQ(std::string(r.HeaderValue("connection").CStr()), "Keep-Alive");
    EXPECT_TRUE(r.HeaderValue("X-None").IsEmpty());
}

TEST(ZHttpResponseHead, StatusLine) {
    struct {
        const char* line;
        bool ok;
        int32_t status;
        // The status must be exactly three digits after a space, so 2000, 20 and "1.1200" fail,
        // while the reason phrase may be missing. An "ICY" line is accepted and leaves the version
        // empty.
        const char* version;
    } cases[] = {{"HTTP/1.1 200 OK\r\n", true, 200, "1.1"}, {"HTTP/1.0 404\r\n", true, 404, "1.0"},
                 {"HTTP/1.1 2000 OK\r\n", false, 0, ""},    {"HTTP/1.1 20 OK\r\n", false, 0, ""},
                 {"HTTP/1.1200 OK\r\n", false, 0, ""},      {"ICY 200 OK\r\n", true, 200, ""}};
    for (const auto& c : cases) {
        int32_t status = 0;
        ZString version;
        EXPECT_EQ(ZHttpParseStatusLine(c.line, int32_t(strlen(c.line)), &status, &version), c.ok)
            << c.line;
        // The outputs are compared only for accepted lines; the status and version in the failing
        // rows are not checked.
        if (c.ok) {
            EXPECT_EQ(status, c.status);
            EXPECT_STREQ(version.CStr(), c.version);
        }
    }
}

// The sink handed to Feed: user is the std::string that collects the body. It returns true each
// time, so no case here covers a sink that stops the reader.
bool Append(const uint8_t* data, int32_t length, void* user) {
    static_cast<std::string*>(user)->append((const char*)data, size_t(length));
    return true;
}

TEST(ZHttpChunked, CasesByteByByteAndWhole) {
    struct {
        std::string input;
        int32_t result;
        const char* body;
    } cases[] = {
        {"1a;ext=1\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\nNEXT", ZHttpChunkedReader::kDone,
         "abcdefghijklmnopqrstuvwxyz"},
        {"1g\r\nx\r\n0\r\n\r\n", ZHttpChunkedReader::kFailed, ""},
        {"3 \t;x\r\nabc\r\n0\r\nTrailer: y\r\n\r\n", ZHttpChunkedReader::kDone, "abc"},
        {"3\r\nabcX\r\n", ZHttpChunkedReader::kFailed, "abc"},
        {";\r\n", ZHttpChunkedReader::kFailed, ""},
        {"8000000000000000\r\n", ZHttpChunkedReader::kFailed, ""},
        {"5\r\nab", ZHttpChunkedReader::kMore, "ab"},
        {"1;" + std::string(1100, 'e') + "\r\n", ZHttpChunkedReader::kFailed, ""},
    };
    for (const auto& c : cases) {
        // A step of 1 splits the input at every possible place, and 1 << 20 is longer than each
        // input, so it is fed in one call. Both must give the same result and body.
        for (int step : {1, 1 << 20}) {
            ZHttpChunkedReader reader(0, 4096);
            std::string body;
            int32_t result = ZHttpChunkedReader::kMore, used = 0, total = 0;
            const uint8_t* d = (const uint8_t*)c.input.data();
            // Feed reports through used how many bytes it took, and the loop moves on by that
            // much, not by n. It stops at the first result other than kMore, as nothing may be fed
            // after the end or a failure.
            for (size_t at = 0; at < c.input.size() && result == ZHttpChunkedReader::kMore;
                 at += size_t(used)) {
                int32_t n = int32_t(std::min<size_t>(size_t(step), c.input.size() - at));
                result = reader.Feed(d + at, n, Append, &body, &used);
                total += used;
            }
            EXPECT_EQ(result, c.result) << c.input.substr(0, 40) << " step " << step;
            EXPECT_EQ(body, c.body);
            if (result == ZHttpChunkedReader::kDone) {
                // Bytes after the last chunk belong to the next message and must stay unread. In
                // the first case the body takes 43 of 47 bytes, so total is 43 and "NEXT" is left.
                bool next = c.input.substr(c.input.size() - 4) == "NEXT";
                EXPECT_EQ(c.input.substr(size_t(total)), next ? "NEXT" : "");
            }
        }
    }
    // With a cap of 10, the size line "b" (11) fails by itself, before any data byte is sent. The
    // readers above pass 0 there and let 26 bytes through.
    ZHttpChunkedReader capped(10, 4096);
    int32_t used = 0;
    std::string body;
    EXPECT_EQ(capped.Feed((const uint8_t*)"b\r\n", 3, Append, &body, &used),
              ZHttpChunkedReader::kFailed);
}

TEST(ZHttpRequestHead, TemplatesAndOrder) {
    char b[8192];
    // The fields are positional: the null is the content type, 3 is the body length and the last
    // one asks for the Expect line.
    ZHttpHeadInput in{"POST",           "/p", "h", "UA", "X-A: 1\r\n", "c=1", nullptr, "close",
                      kZHttpBodyBuffer, 3,    true};
    // The plain template puts Content-Type before Content-Length and the extra lines before
    // Cookie; the TLS template below has both pairs the other way round. The comparison is exact,
    // so moving a line in either template fails here.
    int32_t n = ZHttpBuildRequestHead(kZHttpHeadPlain, in, b);
    EXPECT_EQ(std::string(b, size_t(n)), "POST /p HTTP/1.1\r\nHost: h\r\nUser-Agent: UA\r\nAccept: "
                                         "*/*\r\nContent-Type: application/octet-stream\r\n"
                                         "Content-Length: 3\r\nConnection: close\r\nX-A: "
                                         "1\r\nCookie: c=1\r\nExpect: 100-continue\r\n\r\n");
    // In the TLS template an empty content type gets the same default that null got in the plain
    // one.
    in.contentType = "";
    n = ZHttpBuildRequestHead(kZHttpHeadTls, in, b);
    EXPECT_EQ(
        std::string(b, size_t(n)),
        "POST /p HTTP/1.1\r\nHost: h\r\nUser-Agent: UA\r\nAccept: */*\r\nContent-Length: 3\r\n"
        "Content-Type: application/octet-stream\r\nConnection: close\r\nCookie: c=1\r\nX-A: "
        "1\r\nExpect: 100-continue\r\n\r\n");
    // A caller's own "accept" line, in whatever case, replaces the built-in Accept. With a chunked
    // upload the length of -1 is not written; Transfer-Encoding takes its place, and the empty
    // cookie gives no Cookie line.
    ZHttpHeadInput up{
        "PUT", "/u", "h", "UA", "accept: x\r\n", "", "t/x", "keep-alive", kZHttpBodyUploadChunked,
        -1,    false};
    n = ZHttpBuildRequestHead(kZHttpHeadTls, up, b);
    EXPECT_EQ(std::string(b, size_t(n)), "PUT /u HTTP/1.1\r\nHost: h\r\nUser-Agent: "
                                         "UA\r\nContent-Type: t/x\r\nTransfer-Encoding: chunked\r\n"
                                         "Connection: keep-alive\r\naccept: x\r\n\r\n");
    // Limits: a plain head of 4096 bytes does not fit; TLS leaves out a cookie that does not.
    std::string big(4000, 'x');
    // The request line alone takes 4 + 4000 + 11 = 4015 bytes; the usual lines and the X-B line of
    // more than 80 bytes carry the head past 4096.
    ZHttpHeadInput large{
        "GET",
        big.c_str(),
        "h",
        "UA",
        "X-B: 12345678901234567890123456789012345678901234567890123456789012345678901234567890\r\n",
        "",
        nullptr,
        "close",
        kZHttpBodyNone,
        0,
        false};
    EXPECT_EQ(ZHttpBuildRequestHead(kZHttpHeadPlain, large, b), -1);
    // The Cookie line would take 8 + 8150 + 2 = 8160 of the 8192 bytes in b. The 32 left are too
    // few for the request line, Host and User-Agent, which need 41, so the head goes out without
    // the cookie.
    std::string cookie(8150, 'c');
    ZHttpHeadInput withCookie{"GET",          "/", "h",  "UA", "", cookie.c_str(), nullptr, "close",
                              kZHttpBodyNone, 0,   false};
    n = ZHttpBuildRequestHead(kZHttpHeadTls, withCookie, b);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(b, size_t(n)).find("Cookie"), std::string::npos);
    char host[300];
    // An IPv6 address gets brackets, and the port is written only when it differs from the default
    // given as the third argument.
    EXPECT_TRUE(ZHttpFormatHostHeader("::1", 8443, 443, host, sizeof host));
    EXPECT_STREQ(host, "[::1]:8443");
    EXPECT_TRUE(ZHttpFormatHostHeader("a", 80, 80, host, sizeof host));
    EXPECT_STREQ(host, "a");
    // A space in the method or a control character in the content type would change how the head
    // is read, so either one refuses the request.
    EXPECT_FALSE(ZHttpValidateRequest("GE T", nullptr));
    EXPECT_FALSE(ZHttpValidateRequest("GET", "text/\x01"));
}

TEST(ZHttpRedirectRules, ResolveUpgradePreload) {
    // An empty expected string means that the redirect is refused: another scheme, or no host.
    // "../d#f" against /b/c climbs from /b/ to /, giving /d, and the fragment is dropped. "?q"
    // keeps the base path and replaces only the query.
    struct {
        const char* base;
        const char* location;
        const char* expected;
    } cases[] = {{"http://a/b/c?x", "../d#f", "http://a/d"},
                 {"https://a/b", "//c.example", "https://c.example/"},
                 {"http://a/b", "HTTPS://B/x", "https://B/x"},
                 {"http://a/b", "ftp://c/", ""},
                 {"http://a/b", "mailto:x@y", ""},
                 {"http://a/b", "?q", "http://a/b?q"},
                 {"http://a/b", "http://:80/", ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(ZHttpResolveRedirect(c.base, c.location).CStr(), c.expected) << c.location;
    // Port 80 is dropped with the change of scheme, as https would otherwise be spoken to the
    // plain port. Another explicit port, such as 8080, is kept.
    EXPECT_STREQ(ZHttpUpgradeToHttps("HTTP://github.com:80/x?y").CStr(), "https://github.com/x?y");
    EXPECT_STREQ(ZHttpUpgradeToHttps("http://github.com:8080/").CStr(), "https://github.com:8080/");
    EXPECT_STREQ(ZHttpUpgradeToHttps(nullptr).CStr(), "");
    // The size of the list is pinned, so adding or removing an entry means changing this number
    // too.
    EXPECT_EQ(ZHstsPreloadCount(), 112);
    EXPECT_TRUE(ZHstsPreloadMatch("API.GitHub.com"));
    EXPECT_TRUE(ZHstsPreloadMatch("github.io"));
    EXPECT_FALSE(ZHstsPreloadMatch("user.github.io")); // exact-only entry
    // A suffix counts only at a dot: "notgithub.com" ends in "github.com" but is a different
    // domain.
    EXPECT_FALSE(ZHstsPreloadMatch("notgithub.com"));
    EXPECT_FALSE(ZHstsPreloadMatch(".github.com"));
}

} // namespace
