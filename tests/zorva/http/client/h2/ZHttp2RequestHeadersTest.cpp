// The header list of an HTTP/2 request: field order, the defaults, which
// extra lines are sent, lower-cased or left out, which are sensitive, and
// the seventeenth extra field refused rather than dropped. Also the body
// buffer's growth.
#include <gtest/gtest.h>

#include <string>

#include "ZHttp2Request.h"
#include "ZHttp2RequestHeaders.h"

namespace {

// Checks how a request becomes an HTTP/2 header list, and how the body buffer grows. Fill makes a
// request for one fixed https address, ZHttp2BuildRequestHeaders turns it into an array and a
// count, and Listed flattens these into one string, so a single comparison covers names, values,
// order and the sensitive flag, which shows as a trailing "!". The other tests look at the limit
// on extra fields and at ZHttpBuffer, where Append fills the storage and Take empties it.
std::string Listed(const ZHttp2Header* h, int32_t count) {
    std::string out;
    for (int32_t i = 0; i < count; i++)
        out +=
            std::string(h[i].name.CStr()) + "=" + h[i].value.CStr() + (h[i].flag ? "!" : "") + "\n";
    return out;
}

void Fill(ZHttp2Request* r, const char* method, const char* extra, bool body) {
    r->method.SetCString(method);
    r->host.SetCString("example.org");
    r->port = 443;
    r->path.SetCString("/a?b");
    r->userAgent.SetCString("ua/1");
    r->extraHeaders.SetCString(extra);
    // The request keeps a bare pointer to the body, so the bytes are static and outlive this call.
    // The length is 5, without the terminating zero.
    static const uint8_t kBody[] = "12345";
    r->body = body ? kBody : nullptr;
    r->bodyLength = body ? 5 : 0;
}

// In the second case the blanks before a value go but the one after it stays: "X-A:\t v " becomes
// "x-a=v ". The request's own cookie and a Cookie line give two separate cookie fields.
TEST(ZHttp2RequestHeaders, OrderDefaultsAndExtraLines) {
    struct Case {
        const char* name;
        const char* method;
        const char* extra;
        bool body;
        const char* cookie;
        const char* expected;
    } cases[] = {
        {"plain GET", "GET", "", false, "",
         ":method=GET\n:scheme=https\n:authority=example.org\n:path=/a?b\nuser-agent=ua/1\n"
         "accept=*/*\n"},
        {"body, cookie, extras", "POST",
         "Authorization: Bearer t\r\nX-A:\t v \r\nConnection: close\r\nHost: h\r\n"
         "Keep-Alive: 1\r\nTransfer-Encoding: x\r\nUpgrade: y\r\nProxy-Connection: z\r\n"
         "no colon here\r\n: empty name\r\nCookie: c=2\r\nProxy-Authorization: p\r\n",
         true, "c=1",
         ":method=POST\n:scheme=https\n:authority=example.org\n:path=/a?b\nuser-agent=ua/1\n"
         "accept=*/*\ncontent-type=application/octet-stream\ncontent-length=5\ncookie=c=1!\n"
         "authorization=Bearer t!\nx-a=v \ncookie=c=2!\nproxy-authorization=p!\n"},
        {"own accept, bare LF", "GET", "ACCEPT: text/plain\nX-B: 1", false, "",
         ":method=GET\n:scheme=https\n:authority=example.org\n:path=/a?b\nuser-agent=ua/1\n"
         "accept=text/plain\nx-b=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZHttp2Request r;
        Fill(&r, c.method, c.extra, c.body);
        r.cookie.SetCString(c.cookie);
        ZHttp2Header h[kZHttp2MaxRequestHeaders];
        int32_t count = 0;
        ASSERT_TRUE(ZHttp2BuildRequestHeaders(r, h, &count));
        EXPECT_EQ(Listed(h, count), c.expected);
    }
}

TEST(ZHttp2RequestHeaders, SixteenExtraFieldsFitAndASeventeenthFails) {
    // The Connection line comes first to show that a dropped line uses up none of the sixteen
    // places.
    std::string lines = "Connection: dropped, not counted\r\n";
    for (int i = 0; i < 16; i++)
        lines += "X-" + std::to_string(i) + ": v\r\n";
    ZHttp2Request r;
    Fill(&r, "PUT", lines.c_str(), true);
    r.cookie.SetCString("k=v");
    r.contentType.SetCString("text/plain");
    r.port = 8443;
    ZHttp2Header h[kZHttp2MaxRequestHeaders];
    int32_t count = 0;
    ASSERT_TRUE(ZHttp2BuildRequestHeaders(r, h, &count));
    // Four pseudo-headers, user-agent, accept, content-type, content-length and cookie make 9, and
    // the 16 extra fields bring the list to exactly the array's capacity.
    EXPECT_EQ(count, kZHttp2MaxRequestHeaders);
    // The authority carries the port because 8443 is not the https default; with 443 in the other
    // test it is the bare host.
    EXPECT_STREQ(h[2].value.CStr(), "example.org:8443");
    EXPECT_STREQ(h[6].value.CStr(), "text/plain");
    lines += "Authorization: Bearer secret\r\n";
    r.extraHeaders.SetCString(lines.c_str());
    EXPECT_FALSE(ZHttp2BuildRequestHeaders(r, h, &count));
}

TEST(ZHttp2RequestHeaders, BufferGrowsByDoublingAndHandsOver) {
    ZHttpBuffer b;
    ASSERT_TRUE(ZHttpBuffer::Append(&b, "x", 1));
    EXPECT_EQ(b.storage.Size(), 1024);
    std::string chunk(1500, 'y');
    // 1 + 1500 = 1501 bytes need one doubling to 2048; the next 1500 make 3001 and need 4096.
    ASSERT_TRUE(ZHttpBuffer::Append(&b, chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(b.storage.Size(), 2048);
    ASSERT_TRUE(ZHttpBuffer::Append(&b, chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(b.storage.Size(), 4096);
    ZBytes out = ZHttpBuffer::Take(&b);
    // The result has the 3001 bytes in use, not the 4096 of storage.
    EXPECT_EQ(out.Size(), 3001);
    EXPECT_EQ(out.Data()[0], 'x');
    EXPECT_EQ(out.Data()[3000], 'y');
    EXPECT_EQ(b.length, 0);
    // Take on an emptied buffer gives empty bytes, not the earlier ones again.
    EXPECT_EQ(ZHttpBuffer::Take(&b).Size(), 0);
}

} // namespace
