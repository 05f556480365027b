// Response heads and request heads.
#include <gtest/gtest.h>

#include <string>

#include "ZHttpRequestHead.h"
#include "ZHttpResponseHead.h"

namespace {

// Checks both directions of the HTTP/1.1 head: what is read from a server's status line and header
// lines, and the exact text built for a request. The response tests feed header lines without the
// status line or the closing blank line into a fresh ZHttpResponse and then look at its fields. A
// second reader, ZHttpRereadTlsHeaders, runs over the same lines after the common parser and
// replaces some of its results. The request test compares the plain and the TLS templates, which
// order their fields differently.
struct HeadCase {
    const char* lines;
    int64_t contentLength;
    bool malformed;
    bool chunked;
    int64_t hstsAge;
    bool hstsSub;
};

// Repeated lengths pass only if they agree: 5 and 5 give 5, while 5 and 6 are malformed, as are
// trailing letters and a number too large for 64 bits. An unusable max-age policy is no such
// error: a repeated max-age, a missing one or a value on includeSubDomains leaves the age at -1.
// An oversized max-age is capped at the largest int64_t.
TEST(ZHttpResponseHead, CommonParser) {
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
        ZHttpResponse r;
        bool malformed = false;
        ZHttpParseResponseHeaders(c.lines, int32_t(strlen(c.lines)), &r, &malformed);
        // A length of -1 stands for none given as well as for a refused one; the malformed flag
        // tells the two apart.
        EXPECT_EQ(r.contentLength, c.contentLength) << c.lines;
        EXPECT_EQ(malformed, c.malformed) << c.lines;
        EXPECT_EQ(r.chunked != 0, c.chunked) << c.lines;
        EXPECT_EQ(r.hstsMaxAge, c.hstsAge) << c.lines;
        EXPECT_EQ(r.hstsIncludeSubdomains != 0, c.hstsSub) << c.lines;
    }
}

TEST(ZHttpResponseHead, FieldsCapsAndTlsReread) {
    // 1500 bytes are too long for the common parser's location but fit the one read again for TLS.
    std::string loc(1500, 'l');
    std::string lines = "Server: " + std::string(100, 's') + "\r\nLocation: " + loc +
                        "\r\nConnection: Keep-Alive\r\nStrict-Transport-Security: "
                        "max-age=\"31536000\"; includeSubDomains";
    ZHttpResponse r;
    bool malformed = false;
    ZHttpParseResponseHeaders(lines.data(), int32_t(lines.size()), &r, &malformed);
    // A long Server value is cut to 63 characters, while a long Location is left empty and
    // flagged, since a cut address would lead elsewhere.
    EXPECT_EQ(r.server.Length(), 63);
    EXPECT_TRUE(r.location.IsEmpty());
    EXPECT_TRUE(r.locationTooLong);
    EXPECT_TRUE(r.keepAlive);
    bool mustClose = false;
    // This must follow the common parse, as it overwrites that result: the location is now filled
    // in and the quoted max-age drops from 31536000 to 0.
    ZHttpRereadTlsHeaders(lines.data(), int32_t(lines.size()), &r, &mustClose);
    EXPECT_EQ(std::string(r.location.CStr()), loc);
    EXPECT_EQ(r.hstsMaxAge, 0); // the quote is not a digit
    EXPECT_TRUE(r.hstsIncludeSubdomains);
    // HeaderValue searches the raw header text, so that is stored first. The name matches in any
    // case.
    r.headers = ZString::FromData(lines.data(), int32_t(lines.size()));
    EXPECT_EQ(std::string(r.HeaderValue("connection").CStr()), "Keep-Alive");
    EXPECT_TRUE(r.HeaderValue("X-None").IsEmpty());
}

// A status has exactly three digits, so 20 and 2000 are refused, and a blank must part it from the
// version. The reason phrase may be missing. An ICY line is accepted with an empty version.
TEST(ZHttpResponseHead, StatusLine) {
    struct {
        const char* line;
        bool ok;
        int32_t status;
        const char* version;
    } cases[] = {{"HTTP/1.1 200 OK\r\n", true, 200, "1.1"}, {"HTTP/1.0 404\r\n", true, 404, "1.0"},
                 {"HTTP/1.1 2000 OK\r\n", false, 0, ""},    {"HTTP/1.1 20 OK\r\n", false, 0, ""},
                 {"HTTP/1.1200 OK\r\n", false, 0, ""},      {"ICY 200 OK\r\n", true, 200, ""}};
    for (const auto& c : cases) {
        int32_t status = 0;
        ZString version;
        EXPECT_EQ(ZHttpParseStatusLine(c.line, int32_t(strlen(c.line)), &status, &version), c.ok)
            << c.line;
        if (c.ok) {
            EXPECT_EQ(status, c.status);
            EXPECT_STREQ(version.CStr(), c.version);
        }
    }
}

TEST(ZHttpRequestHead, TemplatesAndOrder) {
    char b[8192];
    ZHttpHeadInput in{"POST",           "/p", "h", "UA", "X-A: 1\r\n", "c=1", nullptr, "close",
                      kZHttpBodyBuffer, 3,    true};
    // The plain template puts Content-Type before Content-Length and the extra lines before the
    // cookie; the TLS template below swaps both pairs.
    int32_t n = ZHttpBuildRequestHead(kZHttpHeadPlain, in, b);
    EXPECT_EQ(std::string(b, size_t(n)), "POST /p HTTP/1.1\r\nHost: h\r\nUser-Agent: UA\r\nAccept: "
                                         "*/*\r\nContent-Type: application/octet-stream\r\n"
                                         "Content-Length: 3\r\nConnection: close\r\nX-A: "
                                         "1\r\nCookie: c=1\r\nExpect: 100-continue\r\n\r\n");
    // An empty content type gets the same default as a null one.
    in.contentType = "";
    n = ZHttpBuildRequestHead(kZHttpHeadTls, in, b);
    EXPECT_EQ(
        std::string(b, size_t(n)),
        "POST /p HTTP/1.1\r\nHost: h\r\nUser-Agent: UA\r\nAccept: */*\r\nContent-Length: 3\r\n"
        "Content-Type: application/octet-stream\r\nConnection: close\r\nCookie: c=1\r\nX-A: "
        "1\r\nExpect: 100-continue\r\n\r\n");
    // An accept line among the extras, in any case, replaces the default Accept. A chunked upload
    // has no length to announce, so the -1 never reaches the wire.
    ZHttpHeadInput up{
        "PUT", "/u", "h", "UA", "accept: x\r\n", "", "t/x", "keep-alive", kZHttpBodyUploadChunked,
        -1,    false};
    n = ZHttpBuildRequestHead(kZHttpHeadTls, up, b);
    EXPECT_EQ(std::string(b, size_t(n)), "PUT /u HTTP/1.1\r\nHost: h\r\nUser-Agent: "
                                         "UA\r\nContent-Type: t/x\r\nTransfer-Encoding: chunked\r\n"
                                         "Connection: keep-alive\r\naccept: x\r\n\r\n");
    // Limits: a plain head of 4096 bytes does not fit; TLS leaves out a cookie that does not.
    std::string big(4000, 'x');
    // Without the X-B line this head would come to 4074 bytes and fit; that line takes it past
    // 4096.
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
    std::string cookie(8150, 'c');
    ZHttpHeadInput withCookie{"GET",          "/", "h",  "UA", "", cookie.c_str(), nullptr, "close",
                              kZHttpBodyNone, 0,   false};
    n = ZHttpBuildRequestHead(kZHttpHeadTls, withCookie, b);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(b, size_t(n)).find("Cookie"), std::string::npos);
    char host[300];
    // An IPv6 address is put in brackets so that its colons can't be taken for the port's. The
    // port is left out when it equals the default passed in.
    EXPECT_TRUE(ZHttpFormatHostHeader("::1", 8443, 443, host, sizeof host));
    EXPECT_STREQ(host, "[::1]:8443");
    EXPECT_TRUE(ZHttpFormatHostHeader("a", 80, 80, host, sizeof host));
    EXPECT_STREQ(host, "a");
    // A blank inside the method or a control byte in the second argument would break the head's
    // line format, so both are refused.
    EXPECT_FALSE(ZHttpValidateRequest("GE T", nullptr));
    EXPECT_FALSE(ZHttpValidateRequest("GET", "text/\x01"));
}

} // namespace
