// DownloadEx against python3's http.server over TLS: fresh downloads,
// resumes answered with 206 or 200, the Content-Range and size checks, and
// failures before and during the body. The file must equal the source.
#include <gtest/gtest.h>

#include <string>

#include "ZHttpUpdateTransport.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZUpdateContentRange.h"
#include "ZUpdateTestPeer.h"

namespace {

using ztest::UpdateTestPeer;

// An xorshift generator with a fixed seed, so each run gets the same bytes. The seed must not be
// zero, because zero would stay zero and give a constant body. A piece that is lost, doubled or
// shifted then shows up in the comparison.
std::string Source(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return s;
}

// Keeps the number of callbacks and the values of the latest one. Note takes the Progress through
// the user pointer, the last argument of DownloadEx.
struct Progress {
    int64_t calls = 0, done = 0, total = 0;
    static void Note(int64_t done, int64_t total, void* self) {
        Progress* p = static_cast<Progress*>(self);
        p->calls++, p->done = done, p->total = total;
    }
};

class UpdateDownload : public ::testing::Test {
protected:
    // Shared comes before the transport is used, since its first call sets the trust store. A
    // failed ASSERT here makes gtest skip the test body, so the tests use peer without a null
    // check.
    void SetUp() override {
        std::string error;
        peer = UpdateTestPeer::Shared(&error);
        ASSERT_NE(peer, nullptr) << error;
        ASSERT_TRUE(peer->Put("src", source));
        dir = ztest::MakeTempDir("update-download");
        dest = dir + "/out.bin";
    }
    void TearDown() override { ztest::RemoveTree(dir); }
    // Learns the server's validator by downloading the whole file. This leaves the source in dest,
    // so a caller must write its own starting content afterwards.
    std::string Etag() {
        ZString etag;
        transport.DownloadEx(peer->Url("/file/src").c_str(), dest.c_str(), 0, nullptr, -1, etag,
                             nullptr, nullptr, nullptr);
        return etag.CStr();
    }
    std::string Dest() {
        std::string data;
        ztest::ReadFile(dest, &data);
        return data;
    }

    UpdateTestPeer* peer = nullptr;
    ZHttpUpdateTransport transport;
    std::string source = Source(2000);
    std::string dir, dest;
};

TEST_F(UpdateDownload, FreshDownloadEqualsSource) {
    ZString etag;
    int64_t total = 0;
    Progress progress;
    EXPECT_EQ(transport.DownloadEx(peer->Url("/file/src").c_str(), dest.c_str(), 0, nullptr, -1,
                                   etag, &total, Progress::Note, &progress),
              200);
    EXPECT_EQ(Dest(), source);
    EXPECT_EQ(total, 2000);
    // 32 hex digits and the two quotes.
    EXPECT_EQ(etag.Length(), 34); // a quoted md5
    // The number of callbacks depends on how the body arrives, so just the values of the last one
    // are fixed.
    EXPECT_GE(progress.calls, 1);
    EXPECT_EQ(progress.done, 2000);
    EXPECT_EQ(progress.total, 2000);
    EXPECT_TRUE(transport.LastError().IsEmpty());
}

// Resumes: what the file holds before, the offset and validator asked, what
// the server answers, and what the call and the file end with.
TEST_F(UpdateDownload, ResumeCases) {
    // Fetched before the table is built, because the first row sends it back as its validator.
    std::string etag = Etag();
    const std::string garbage(1500, 'g');
    // A status of -1 is a failed call and a total of -1 an unknown size. In the stale row the file
    // starts with 3000 bytes, longer than the source, so a 200 that did not truncate would leave
    // 1000 old bytes behind. With the cap at 1500 the 1000 bytes still to come would fit, yet the
    // call fails because the full size of 2000 counts. The cut body keeps the 500 bytes that
    // arrived out of 1000 declared.
    const struct {
        const char* name;
        std::string before;
        const char* path;
        int64_t offset;
        std::string validator;
        int64_t maxBytes;
        int32_t status;
        std::string after;
        int64_t total;
        const char* error;
    } cases[] = {
        {"206 appends at 1000", source.substr(0, 1000), "/file/src", 1000, etag, -1, 206, source,
         2000, ""},
        {"206 without validator", source.substr(0, 1000), "/file/src", 1000, "", -1, 206, source,
         2000, ""},
        {"stale validator: 200 rewrites", garbage + garbage, "/file/src", 1000, "\"old\"", -1, 200,
         source, 2000, ""},
        {"range from byte 0", source.substr(0, 1000), "/badrange/src", 1000, "", -1, -1,
         source.substr(0, 1000), -1, "invalid Content-Range"},
        {"206 not asked for", "", "/partial/src", 0, "", -1, -1, "", -1, "unexpected 206 response"},
        {"total above the cap", source.substr(0, 1000), "/file/src", 1000, "", 1500, -1,
         source.substr(0, 1000), 2000, "download exceeded max size"},
        {"200 above the cap", "", "/file/src", 0, "", 1999, -1, "", 2000,
         "download exceeded max size"},
        {"exactly the cap", "", "/file/src", 0, "", 2000, 200, source, 2000, ""},
        {"404 leaves the file", "keep", "/status/404", 0, "", -1, 404, "keep", -1, ""},
        {"no head", "keep", "/nohead", 0, "", -1, -1, "keep", -1, "transport failure"},
        {"cut body", "", "/cut/1000", 0, "", -1, -1, std::string(500, 'a'), 1000,
         "truncated response"},
        {"plain http", "keep", nullptr, 0, "", -1, -1, "keep", -1, "https required"},
    };
    for (const auto& c : cases) {
        // Each case starts from its own content, whatever the case before it left.
        ASSERT_TRUE(ztest::WriteWholeFile(dest, c.before));
        ZString got;
        // No row expects 7, so a call that leaves total unwritten fails the check, also on the
        // error paths.
        int64_t total = 7;
        // The row without a path gets a plain http URL. Its expected error is the scheme's and not
        // a transport failure, so the refusal must come before any connection.
        std::string url = c.path ? peer->Url(c.path) : "http://127.0.0.1:1/file/src";
        int32_t status = transport.DownloadEx(url.c_str(), dest.c_str(), c.offset,
                                              c.validator.empty() ? nullptr : c.validator.c_str(),
                                              c.maxBytes, got, &total, nullptr, nullptr);
        EXPECT_EQ(status, c.status) << c.name;
        // Compared inside EXPECT_TRUE so that a failure prints the size and not 2000 binary bytes.
        EXPECT_TRUE(Dest() == c.after) << c.name << ": " << Dest().size() << " bytes";
        EXPECT_EQ(total, c.total) << c.name;
        // One transport serves all rows, so the rows with an empty error also show that a call
        // clears the error of the one before.
        EXPECT_STREQ(transport.LastError().CStr(), c.error) << c.name;
    }
}

TEST_F(UpdateDownload, DestinationThatCannotBeOpened) {
    ZString etag;
    // The parent folder does not exist and the call is not expected to create it.
    std::string bad = dir + "/missing/out.bin";
    EXPECT_EQ(transport.DownloadEx(peer->Url("/file/src").c_str(), bad.c_str(), 0, nullptr, -1,
                                   etag, nullptr, nullptr, nullptr),
              -1);
    EXPECT_STREQ(transport.LastError().CStr(), "cannot open destination");
}

TEST(UpdateContentRange, Table) {
    // The first number must equal the offset asked for: 10000 begins with the digits of 1000 and
    // is still refused. A total of * is accepted and reported as -1, while twenty nines do not fit
    // in an int64_t and are refused.
    const struct {
        const char* value;
        int64_t offset;
        bool ok;
        int64_t total;
    } cases[] = {
        {"bytes 1000-1999/2000", 1000, true, 2000},
        {"  BYTES 1000-1999/2000 ", 1000, true, 2000},
        {"bytes 1000-1999/*", 1000, true, -1},
        {"bytes 1000-1999/ 2000", 1000, true, 2000},
        {"bytes 0-1999/2000", 1000, false, 0},
        {"bytes 10000-1999/2000", 1000, false, 0},
        {"bytes 1000-/2000", 1000, false, 0},
        {"bytes 1000-1999", 1000, false, 0},
        {"bytes 1000-1999/20x0", 1000, false, 0},
        {"bytes 1000-1999/", 1000, false, 0},
        {"bytes 1000-1999/99999999999999999999", 1000, false, 0},
        {"bytes=1000-1999/2000", 1000, false, 0},
        {"", 1000, false, 0},
    };
    for (const auto& c : cases) {
        int64_t total = 0;
        EXPECT_EQ(ZUpdateParseContentRange(c.value, c.offset, &total), c.ok) << c.value;
        // A refused value makes no promise about total, so the zeros in those rows are not
        // compared.
        if (c.ok) {
            EXPECT_EQ(total, c.total) << c.value;
        }
    }
}

} // namespace
