// The readers of the server's TLS 1.2 messages on small fixtures: what
// they accept and where each refuses.
#include "ZTls12.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ztest::FromHex;

// Makes a point of the given size in the uncompressed form, which starts with 4. The rest is
// filler. A size of 65 is 1 + 2 * 32 for P-256, and 97 is 1 + 2 * 48 for P-384. Size 0 gives an
// empty point, so the first byte is set only if there is one.
std::vector<uint8_t> Point(uint8_t size) {
    std::vector<uint8_t> p(size, 0x11);
    if (size > 0) p[0] = 4;
    return p;
}

// curve type 3, group, point, scheme 0x0403, a 2-byte signature.
std::vector<uint8_t> KeyExchange(uint16_t group, const std::vector<uint8_t>& point,
                                 const std::string& tail = "0403"
                                                           "0002"
                                                           "abcd") {
    // The group goes in high byte first, and the point's length has a single byte, enough for the
    // 97 used here. The length is taken from the point itself, so rows spoil the match between
    // group and size, not the framing.
    std::vector<uint8_t> m = {3, uint8_t(group >> 8), uint8_t(group), uint8_t(point.size())};
    for (uint8_t b : point)
        m.push_back(b);
    for (uint8_t b : FromHex(tail))
        m.push_back(b);
    return m;
}

// The refused rows each break one rule: the group must be known, the point must have the size of
// its group and the uncompressed form, and the signature must be present and end the message.
TEST(Tls12Read, ServerKeyExchange) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        bool ok;
    } cases[] = {
        {"P-256", KeyExchange(0x17, Point(65)), true},
        {"P-384", KeyExchange(0x18, Point(97)), true},
        {"P-256 with a P-384 point", KeyExchange(0x17, Point(97)), false},
        {"x25519", KeyExchange(0x1D, Point(32)), false},
        {"unknown group, empty point", KeyExchange(0x1D, Point(0)), false},
        {"P-256 with an empty point", KeyExchange(0x17, Point(0)), false},
        {"compressed point", KeyExchange(0x17, std::vector<uint8_t>(65, 2)), false},
        {"empty signature", KeyExchange(0x17, Point(65), "04030000"), false},
        {"bytes after the signature",
         KeyExchange(0x17, Point(65),
                     "0403"
                     "0001"
                     "ab"
                     "00"),
         false},
        {"explicit curve", {1, 0, 0x17}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZTls12KeyExchange kx;
        ASSERT_EQ(ZTls12::ParseServerKeyExchange(c.body.data(), int32_t(c.body.size()), &kx), c.ok);
        // A refused message leaves nothing to check in `kx`.
        if (!c.ok) continue;
        // The parameters are the curve type, the 2-byte group, the length byte and the point, so 4
        // + 65 = 69 bytes for P-256. The server's signature covers this stretch, so a wrong length
        // would spoil its check.
        EXPECT_EQ(kx.paramsLength, 4 + kx.pointLength);
        EXPECT_EQ(kx.scheme, 0x0403);
        EXPECT_EQ(kx.signatureLength, 2);
    }
}

TEST(Tls12Read, ServerHelloCertificateAndRequest) {
    // The 64 digits are the 32 bytes of the random. After it come a 2-byte session id, the suite,
    // the compression method and an empty extension list.
    std::vector<uint8_t> hello = FromHex("0303" + std::string(64, '7') +
                                         "02abcd"
                                         "c02f"
                                         "00"
                                         "0000");
    ZTls12ServerHello sh;
    ASSERT_TRUE(ZTls12::ParseServerHello(hello.data(), int32_t(hello.size()), &sh));
    EXPECT_EQ(sh.suite, 0xC02F);
    // Offset 39 is 2 of version, 32 of random, 1 + 2 of session id and 2 of suite.
    hello[39] = 1; // compression
    EXPECT_FALSE(ZTls12::ParseServerHello(hello.data(), int32_t(hello.size()), &sh));
    // Put back first, so that the next refusal can only come from the version.
    hello[39] = 0;
    hello[1] = 4; // version 03 04
    EXPECT_FALSE(ZTls12::ParseServerHello(hello.data(), int32_t(hello.size()), &sh));

    std::vector<uint8_t> certificate = FromHex("000008"
                                               "000002"
                                               "aabb"
                                               "000000");
    const uint8_t* leaf = nullptr;
    int32_t leafLength = 0;
    ASSERT_TRUE(ZTls12::ParseCertificateLeaf(certificate.data(), 14, &leaf, &leafLength));
    EXPECT_EQ(leafLength, 2);
    EXPECT_EQ(leaf[0], 0xaa);
    // A list of length 0 is well formed but has no leaf to return, so the reader refuses it.
    std::vector<uint8_t> empty = FromHex("000000");
    EXPECT_FALSE(ZTls12::ParseCertificateLeaf(empty.data(), 3, &leaf, &leafLength));

    // Each body holds the counted certificate types, the schemes behind a 2-byte length, and the
    // authorities behind another. In the second row the authorities take 4 bytes: a 2-byte length
    // and a 2-byte name. The refused rows each spoil one of these parts.
    struct Request {
        const char* hex;
        bool ok;
    } requests[] = {
        {"0201"
         "40"
         "0004"
         "04030401"
         "0000",
         true},
        {"0201"
         "40"
         "0004"
         "04030401"
         "0004"
         "0002"
         "3000",
         true},
        {"00"
         "0004"
         "04030401"
         "0000",
         false}, // no certificate types
        {"0140"
         "0003"
         "040304"
         "0000",
         false}, // odd scheme list
        {"0140"
         "0002"
         "0403"
         "0002"
         "0000",
         false}, // an empty authority
        {"0140"
         "0002"
         "0403"
         "0000"
         "00",
         false}, // a byte after the list
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.hex);
        std::vector<uint8_t> body = FromHex(r.hex);
        ZTls12CertificateRequest request;
        // EXPECT lets the remaining rows run after a mismatch; the trace shows the hex of the row
        // that failed.
        EXPECT_EQ(ZTls12::ParseCertificateRequest(body.data(), int32_t(body.size()), &request),
                  r.ok);
    }
}

} // namespace
