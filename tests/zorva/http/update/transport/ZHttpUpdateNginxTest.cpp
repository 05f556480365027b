// DownloadEx against nginx as a real Range server (TLS 1.3): a body of many
// write-buffer lengths, resumed with a matching and a stale If-Range.
#include <gtest/gtest.h>

#include <string>

#include "ZHttpTestServers.h"
#include "ZHttpUpdateTransport.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZUpdateTestPeer.h"

namespace {

// Each byte is bits 13 to 20 of a product with an odd constant, so the pattern repeats after 2^21
// bytes. The body below is shorter than that, so data written at a wrong offset does not match by
// chance.
std::string Body(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 2654435761u) >> 13);
    return s;
}

TEST(UpdateNginx, DownloadsAndResumes) {
    std::string error;
    ztest::UpdateTestPeer* peer = ztest::UpdateTestPeer::Shared(&error);
    ASSERT_NE(peer, nullptr) << error;
    // 787666 bytes: three full lengths of 262144 and a partial one.
    const std::string body = Body(3 * 262144 + 1234);
    ztest::ServerSpec spec = ztest::NginxSpec(1, &peer->NginxCa());
    spec.files.push_back({"www/big.bin", body});
    ztest::TestServer nginx;
    ASSERT_TRUE(nginx.Start(spec, &error)) << error;
    std::string url = "https://127.0.0.1:" + std::to_string(nginx.Port()) + "/big.bin";
    std::string dir = ztest::MakeTempDir("update-nginx"), dest = dir + "/big.bin";

    ZHttpUpdateTransport transport;
    ZString etag;
    int64_t total = 0;
    ASSERT_EQ(transport.DownloadEx(url.c_str(), dest.c_str(), 0, nullptr, -1, etag, &total, nullptr,
                                   nullptr),
              200)
        << transport.LastError().CStr();
    std::string got;
    ASSERT_TRUE(ztest::ReadFile(dest, &got));
    EXPECT_TRUE(got == body);
    EXPECT_EQ(total, int64_t(body.size()));
    // An empty ETag would be passed as null below and turn the matching row into a second run
    // without a validator.
    ASSERT_FALSE(etag.IsEmpty());

    // Offset 600000 lies inside the third length of 262144 and offset 262144 exactly on a
    // boundary.
    const struct {
        const char* name;
        int64_t offset;
        std::string validator;
        int32_t status;
    } cases[] = {
        {"matching validator", 600000, etag.CStr(), 206},
        {"no validator", 262144, "", 206},
        {"stale validator", 600000, "\"0-0\"", 200},
    };
    for (const auto& c : cases) {
        // The file is 14 bytes longer than the offset. A 206 must first cut it back to the offset:
        // appending at the end would leave the tail in the middle, between byte 600000 and the
        // 187666 bytes that follow.
        std::string cut = body.substr(0, size_t(c.offset)) + "tail that goes";
        ASSERT_TRUE(ztest::WriteWholeFile(dest, cut));
        ZString seen;
        EXPECT_EQ(transport.DownloadEx(url.c_str(), dest.c_str(), c.offset,
                                       c.validator.empty() ? nullptr : c.validator.c_str(), -1,
                                       seen, &total, nullptr, nullptr),
                  c.status)
            << c.name;
        ASSERT_TRUE(ztest::ReadFile(dest, &got));
        EXPECT_TRUE(got == body) << c.name;
        EXPECT_EQ(total, int64_t(body.size())) << c.name;
    }
    ztest::RemoveTree(dir);
}

} // namespace
