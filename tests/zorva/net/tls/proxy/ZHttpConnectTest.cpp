// The CONNECT exchange over memory: what the request may hold and how it
// is written, and the reply read in pieces and judged by its status line.
#include "ZHttpConnect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the pieces of a CONNECT exchange without a socket: the filters for host and
// authorization, the request formatter, the check of the status line and the reader that collects
// a reply. The reader gets its input from ServeRead, a callback that deals out the bytes of a
// Served record in chosen pieces and then returns a chosen end code. Request and reply header
// share one size limit, 1023 bytes, and both sides of it are tested.
TEST(ZHttpConnect, HostAndAuthorizationBytes) {
    EXPECT_TRUE(ZHttpConnectHostAllowed("imap.example.com"));
    EXPECT_TRUE(ZHttpConnectHostAllowed("\xE9\x82\xAE\xE4\xBB\xB6.example")); // above 0x7F
    // Any space or control byte would break up the request line, and an empty host names no
    // target.
    for (const char* bad : {"", "a b", "a\tb", "a\rb", "a\nb", "a\x7F", "\x01"})
        EXPECT_FALSE(ZHttpConnectHostAllowed(bad)) << bad;
    EXPECT_FALSE(ZHttpConnectHostAllowed(nullptr));
    // Looser than the host filter: null and empty mean no login, and space and tab may occur
    // inside a header value. CR and LF stay forbidden since they would start another header.
    EXPECT_TRUE(ZHttpConnectAuthorizationAllowed(nullptr));
    EXPECT_TRUE(ZHttpConnectAuthorizationAllowed(""));
    EXPECT_TRUE(ZHttpConnectAuthorizationAllowed("Basic dTpw\tx \xC3\xA9"));
    for (const char* bad : {"Basic a\r\nX-Evil: 1", "a\nb", "a\x7F", "\x1F"})
        EXPECT_FALSE(ZHttpConnectAuthorizationAllowed(bad)) << bad;
}

TEST(ZHttpConnect, RequestText) {
    struct Row {
        const char* host;
        const char* authorization;
        const char* expected;
    };
    // Null and empty authorization both drop the header. A host containing colons is put in
    // brackets, so that the port's colon stays distinct.
    const Row rows[] = {
        {"mail.example.com", nullptr,
         "CONNECT mail.example.com:993 HTTP/1.1\r\nHost: mail.example.com:993\r\n\r\n"},
        {"10.0.0.1", "", "CONNECT 10.0.0.1:993 HTTP/1.1\r\nHost: 10.0.0.1:993\r\n\r\n"},
        {"2001:db8::1", "Basic dTpw",
         "CONNECT [2001:db8::1]:993 HTTP/1.1\r\nHost: [2001:db8::1]:993\r\n"
         "Proxy-Authorization: Basic dTpw\r\n\r\n"},
    };
    for (const Row& row : rows) {
        char out[kZHttpConnectBufferSize];
        int32_t n = ZHttpConnectFormatRequest(out, row.host, 993, row.authorization);
        EXPECT_EQ(std::string(out, size_t(n)), row.expected);
    }
    // 1023 bytes fit, 1024 do not.
    std::string fixed = "CONNECT :993 HTTP/1.1\r\nHost: :993\r\n\r\n";
    // The host occurs twice, so the size grows by two: 37 fixed bytes and 2 * 493 make 1023. The
    // longer host of 494 gives 1025, and the formatter returns 0.
    std::string host((1023 - fixed.size()) / 2, 'h');
    char out[kZHttpConnectBufferSize];
    EXPECT_EQ(ZHttpConnectFormatRequest(out, host.c_str(), 993, nullptr),
              int32_t(fixed.size() + 2 * host.size()));
    std::string longer = host + "h";
    EXPECT_EQ(ZHttpConnectFormatRequest(out, longer.c_str(), 993, nullptr), 0);
}

TEST(ZHttpConnect, StatusLines) {
    struct Row {
        const char* header;
        bool ok;
    };
    // Accepted lines need HTTP/1.0 or HTTP/1.1 in capitals, at least one space, and exactly 200
    // followed by a space, a tab or the end of the line. A code on the second line does not count.
    const Row rows[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", true},
        {"HTTP/1.0 200\r\n\r\n", true},
        {"HTTP/1.1    200\tOK\r\n\r\n", true},
        {"HTTP/1.1 200 OK", true}, // no CRLF: the whole text is the line
        {"HTTP/1.1 2000 OK\r\n\r\n", false},
        {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false},
        {"HTTP/1.2 200 OK\r\n\r\n", false},
        {"HTTP/2.0 200 OK\r\n\r\n", false},
        {"HTTP/1.1\t200 OK\r\n\r\n", false},
        {"HTTP/1.1 20\r\n\r\n", false},
        {"HTTP/1.1 200OK\r\n\r\n", false},
        {"http/1.1 200 OK\r\n\r\n", false},
        {"HTTP/1.1 \r\n200 \r\n\r\n", false},
        {"", false},
    };
    for (const Row& row : rows) {
        std::string h = row.header;
        EXPECT_EQ(
            ZHttpConnectStatusOk(reinterpret_cast<const uint8_t*>(h.data()), int32_t(h.size())),
            row.ok)
            << h;
    }
}

// A reply served from memory in the given piece sizes, then the given end.
struct Served {
    std::string bytes;
    std::vector<int32_t> pieces; // cycled; sizes of successive reads
    int32_t end = 0;             // what a read returns when all is served
    size_t at = 0;
    // Counts the reads that returned data and picks the next piece size.
    size_t reads = 0;
    int32_t largestAsk = 0;
};

// Returns the smallest of what is left, the current piece and the caller's length. Once everything
// is served, each further call gives the same end code. The timeout is ignored.
int32_t ServeRead(void* context, uint8_t* buffer, int32_t length, uint32_t) {
    auto* s = static_cast<Served*>(context);
    if (length > s->largestAsk) s->largestAsk = length;
    if (s->at >= s->bytes.size()) return s->end;
    size_t n = s->bytes.size() - s->at;
    size_t piece = size_t(s->pieces[s->reads++ % s->pieces.size()]);
    if (n > piece) n = piece;
    if (n > size_t(length)) n = size_t(length);
    memcpy(buffer, s->bytes.data() + s->at, n);
    s->at += n;
    return int32_t(n);
}

// A 200 reply whose header is exactly `size` bytes.
std::string ReplyOfSize(size_t size) {
    std::string start = "HTTP/1.1 200 OK\r\nX-Pad: ";
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

TEST(ZHttpConnect, ReadsTheReply) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<int32_t> pieces;
        int32_t end;
        int32_t result;
        int32_t header;
        int32_t received;
    };
    const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    const int32_t okSize = int32_t(ok.size());
    // received may exceed header: bytes behind the blank line belong to the tunnel and must be
    // kept. In the split row the first read brings 37 of 39 bytes and the second the last CRLF
    // plus "xyz", giving 39 and 42. Only end code -2 yields 28; the other failures yield 7.
    const Row rows[] = {
        {"one read", ok, {4096}, 0, 0, okSize, okSize},
        {"byte by byte", ok, {1}, 0, 0, okSize, okSize},
        {"tunnel bytes behind", ok + "\x16\x03\x03", {4096}, 0, 0, okSize, okSize + 3},
        {"blank line across reads", ok + "xyz", {okSize - 2, 100}, 0, 0, okSize, okSize + 3},
        {"1023 bytes", ReplyOfSize(1023), {4096}, 0, 0, 1023, 1023},
        {"1024 bytes", ReplyOfSize(1024), {4096}, 0, 7, 0, 0},
        {"endless header", std::string(5000, 'x'), {300}, 0, 7, 0, 0},
        {"end of stream", "HTTP/1.1 200 OK\r\n", {4096}, 0, 7, 0, 0},
        {"read error", "HTTP/1.1 200 OK\r\n", {4096}, -1, 7, 0, 0},
        {"cancelled", "HTTP/1.1 200 OK\r\n", {4096}, -3, 7, 0, 0},
        {"timed out", "HTTP/1.1 200 OK\r\n", {4096}, -2, 28, 0, 0},
        {"refused", "HTTP/1.1 403 Forbidden\r\n\r\n", {4096}, 0, 7, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Served s{row.bytes, row.pieces, row.end};
        ZHttpConnectReader reader{&s, ServeRead, 1000};
        uint8_t buffer[kZHttpConnectBufferSize];
        // Starting at -1 shows that a failing call really sets both counts to 0.
        int32_t header = -1, received = -1;
        EXPECT_EQ(ZHttpConnectReadReply(reader, buffer, &header, &received), row.result);
        EXPECT_EQ(header, row.header);
        EXPECT_EQ(received, row.received);
        EXPECT_LE(s.largestAsk, kZHttpConnectReadPiece);
    }
}

} // namespace
