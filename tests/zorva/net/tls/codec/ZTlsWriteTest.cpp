// The handshake writers: byte-exact output, limits and room checks.
#include "ZTlsWrite.h"
#include "ZTlsTypes.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ztest::FromHex;
using ztest::ToHex;

// Turns a negative result into "refused", so a failed write shows as a plain mismatch. The buffer
// must stay a reference: tests call the writer inside the argument list, and a by-value copy could
// be made before the writer has run.
std::string Hex(const std::vector<uint8_t>& buffer, int32_t length) {
    return length < 0 ? "refused" : ToHex(buffer.data(), size_t(length));
}

TEST(ZTlsWrite, HandshakeHeader) {
    uint8_t out[4];
    ASSERT_EQ(ZTlsWriteHandshakeHeader(1, 0x123456, out), 4);
    EXPECT_EQ(ToHex(out, 4), "01123456");
    EXPECT_EQ(ZTlsWriteHandshakeHeader(20, 0xFFFFFF, out), 4);
    // The length field has 24 bits: 0xFFFFFF is the largest that fits and 0x1000000 needs one
    // more. The type likewise has to fit its single byte, so 256 is refused.
    EXPECT_EQ(ZTlsWriteHandshakeHeader(20, 0x1000000, out), -1);
    EXPECT_EQ(ZTlsWriteHandshakeHeader(256, 1, out), -1);
    EXPECT_EQ(ZTlsWriteHandshakeHeader(1, -1, out), -1);
    EXPECT_EQ(ZTlsWriteHandshakeHeader(1, 1, nullptr), -1);
}

TEST(ZTlsWrite, AlpnIsByteExact) {
    const char* names[] = {"h2", "http/1.1"};
    const int32_t lengths[] = {2, 8};
    std::vector<uint8_t> out(64);
    int32_t n = ZTlsWriteAlpnExtension(names, lengths, 2, out.data(), 64);
    // Type 0010, data length 0x0e (14), list length 0x0c (12), then each name after its length
    // byte: 1 + 2 for "h2" and 1 + 8 for "http/1.1".
    EXPECT_EQ(Hex(out, n), "0010000e000c02683208687474702f312e31");
    // The room must hold the list and 6 bytes.
    EXPECT_EQ(ZTlsWriteAlpnExtension(names, lengths, 2, out.data(), 17), -1);
    // 12 + 6 = 18 bytes is an exact fit and is accepted.
    EXPECT_EQ(ZTlsWriteAlpnExtension(names, lengths, 2, out.data(), 18), 18);
}

TEST(ZTlsWrite, AlpnLimits) {
    std::string name255(255, 'a'), name256(256, 'a');
    std::vector<const char*> many(257, "x");
    std::vector<int32_t> ones(257, 1);
    // Larger than the 65542 bytes the longest list below would need, so a refusal in this test
    // comes from a limit and not from lack of room.
    std::vector<uint8_t> out(70000);
    const char* big[] = {name255.c_str()};
    const char* tooBig[] = {name256.c_str()};
    const char* empty[] = {""};
    const char* null[] = {nullptr};
    int32_t l255 = 255, l256 = 256, l0 = 0, l1 = 1;
    int32_t room = int32_t(out.size());
    // 255 is the most a one-byte name length can hold. The result is 255 + 1 + 6 = 262.
    EXPECT_EQ(ZTlsWriteAlpnExtension(big, &l255, 1, out.data(), room), 262);
    EXPECT_EQ(ZTlsWriteAlpnExtension(tooBig, &l256, 1, out.data(), room), -1);
    EXPECT_EQ(ZTlsWriteAlpnExtension(empty, &l0, 1, out.data(), room), -1);
    EXPECT_EQ(ZTlsWriteAlpnExtension(null, &l1, 1, out.data(), room), -1);
    // 256 one-letter names take 2 bytes each, so 512 + 6 = 518. One more name would need only 520
    // bytes, so the refusal at 257 is a limit on the number of names, not on size.
    EXPECT_EQ(ZTlsWriteAlpnExtension(many.data(), ones.data(), 256, out.data(), room), 518);
    EXPECT_EQ(ZTlsWriteAlpnExtension(many.data(), ones.data(), 257, out.data(), room), -1);
    EXPECT_EQ(ZTlsWriteAlpnExtension(many.data(), ones.data(), 0, out.data(), room), -1);
    // 256 names of 255 bytes make a list of 65536 bytes: above 0xFFFC.
    std::vector<const char*> longNames(256, name255.c_str());
    std::vector<int32_t> longLengths(256, 255);
    EXPECT_EQ(ZTlsWriteAlpnExtension(longNames.data(), longLengths.data(), 256, out.data(), room),
              -1);
}

TEST(ZTlsWrite, StatusRequestAndPskModes) {
    std::vector<uint8_t> out(16);
    // Type 5, data length 5, status type 1 (OCSP), then two empty 2-byte lists for responder ids
    // and request extensions: 9 bytes in all, so a room of 8 fails.
    EXPECT_EQ(Hex(out, ZTlsWriteStatusRequestExtension(out.data(), 9)), "000500050100000000");
    EXPECT_EQ(ZTlsWriteStatusRequestExtension(out.data(), 8), -1);
    const uint8_t modes[] = {1, 0};
    // The size is 5 plus the number of modes: header (4), count byte (1), then one byte per mode
    // in the order given. An empty list is refused even with room to spare.
    EXPECT_EQ(Hex(out, ZTlsWritePskModesExtension(modes, 1, out.data(), 6)), "002d00020101");
    EXPECT_EQ(Hex(out, ZTlsWritePskModesExtension(modes, 2, out.data(), 7)), "002d0003020100");
    EXPECT_EQ(ZTlsWritePskModesExtension(modes, 2, out.data(), 6), -1);
    EXPECT_EQ(ZTlsWritePskModesExtension(modes, 0, out.data(), 16), -1);
}

TEST(ZTlsWrite, PreSharedKeyWithOneTicket) {
    // The buffer is longer than the extension and filled with 0xEE, so a write past byte 246 would
    // be visible at index 247.
    std::vector<uint8_t> ticket(200, 0xAB), out(300, 0xEE);
    const uint8_t* identities[] = {ticket.data()};
    const int32_t lengths[] = {200};
    const uint32_t ages[] = {0x01020304};
    int32_t offset = -1;
    int32_t n =
        ZTlsWritePreSharedKeyExtension(identities, lengths, ages, 1, 32, out.data(), 247, &offset);
    ASSERT_EQ(n, 247);
    EXPECT_EQ(ToHex(out.data(), 8), "002900f300ce00c8"); // data 243, identities 206, ticket 200
    EXPECT_EQ(ToHex(out.data() + 208, 4), "01020304");
    EXPECT_EQ(ToHex(out.data() + 212, 2), "0021"); // binders length 33
    // The offset names the binder's length byte, not the binder itself, which begins one byte
    // later at 215.
    EXPECT_EQ(offset, 214);
    EXPECT_EQ(out[214], 32);
    // The binder is written as zeros. In TLS 1.3 it is an HMAC over the hello up to the binders
    // list, so it can be computed only after the rest is written; the offset tells where it goes.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 215, out.begin() + 247),
              std::vector<uint8_t>(32, 0));
    EXPECT_EQ(out[247], 0xEE);
    // Room and limit checks.
    EXPECT_EQ(
        ZTlsWritePreSharedKeyExtension(identities, lengths, ages, 1, 32, out.data(), 246, &offset),
        -1);
    // 31 and 65 lie just outside the accepted binder lengths, 32 and 64 just inside. A binder of
    // 64 adds 32 bytes to 247, giving 279.
    EXPECT_EQ(
        ZTlsWritePreSharedKeyExtension(identities, lengths, ages, 1, 31, out.data(), 300, &offset),
        -1);
    EXPECT_EQ(
        ZTlsWritePreSharedKeyExtension(identities, lengths, ages, 1, 65, out.data(), 300, &offset),
        -1);
    EXPECT_EQ(
        ZTlsWritePreSharedKeyExtension(identities, lengths, ages, 1, 64, out.data(), 300, &offset),
        279);
}

TEST(ZTlsWrite, PreSharedKeyIdentityLimits) {
    std::vector<uint8_t> big(0xFFFA, 1), out(0x10000 + 64);
    const uint8_t* identities[] = {big.data()};
    const uint32_t ages[] = {0};
    int32_t offset = 0, room = int32_t(out.size());
    // Three lengths around two 16-bit limits. An identity costs 6 bytes beyond its own, so 0xFFFA
    // makes the list 0x10000, too large for its length field. 0xFFF9 - 6 makes the list fit, but
    // two length fields (4) and a binder entry (33) push the extension data past 0xFFFF. The last
    // value subtracts all of these and lands on 0xFFFF exactly.
    int32_t tooLong = 0xFFFA, longest = 0xFFF9 - 6, fits = 0xFFFF - 4 - 33 - 6;
    EXPECT_EQ(ZTlsWritePreSharedKeyExtension(identities, &tooLong, ages, 1, 32, out.data(), room,
                                             &offset),
              -1);
    // Identity list within 0xFFF9 but the whole extension above 0xFFFF.
    EXPECT_EQ(ZTlsWritePreSharedKeyExtension(identities, &longest, ages, 1, 32, out.data(), room,
                                             &offset),
              -1);
    EXPECT_EQ(
        ZTlsWritePreSharedKeyExtension(identities, &fits, ages, 1, 32, out.data(), room, &offset),
        0xFFFF + 4);
}

TEST(ZTlsWrite, CertificateBody) {
    const uint8_t a[] = {0x30, 0x01, 0xAA}, b[] = {0x30, 0x00};
    const uint8_t* certs[] = {a, b};
    const int32_t lengths[] = {3, 2};
    const uint8_t context[] = {0x07};
    std::vector<uint8_t> out(64);
    // A room of 20 is an exact fit: context (2), list length (3) and a list of 15 bytes, 8 for the
    // first entry and 7 for the second. Each entry ends with an empty extensions length.
    int32_t n = ZTlsWriteCertificateBody(context, 1, certs, lengths, 2, out.data(), 20);
    EXPECT_EQ(Hex(out, n), "0107"
                           "00000f"
                           "0000033001aa0000"
                           "00000230000000");
    EXPECT_EQ(ZTlsWriteCertificateBody(context, 1, certs, lengths, 2, out.data(), 19), -1);
    EXPECT_EQ(ZTlsWriteCertificateBody(nullptr, 0, certs, lengths, 1, out.data(), 64), 12);
    EXPECT_EQ(ZTlsWriteCertificateBody(context, 1, certs, lengths, 0, out.data(), 64), -1);
    const int32_t zero[] = {0};
    // A zero-length certificate is refused here just as the reader refuses an empty one.
    EXPECT_EQ(ZTlsWriteCertificateBody(context, 1, certs, zero, 1, out.data(), 64), -1);
    // A null context is fine with length 0, as above, but not with a length that claims a byte.
    EXPECT_EQ(ZTlsWriteCertificateBody(nullptr, 1, certs, lengths, 1, out.data(), 64), -1);
}

TEST(ZTlsWrite, CertificateVerifyBody) {
    const uint8_t sig[] = {1, 2, 3};
    std::vector<uint8_t> out(8);
    // Scheme (2), signature length (2) and signature (3) make 7 bytes.
    EXPECT_EQ(Hex(out, ZTlsWriteCertificateVerifyBody(0x0807, sig, 3, out.data(), 7)),
              "08070003010203");
    EXPECT_EQ(ZTlsWriteCertificateVerifyBody(0x0807, sig, 3, out.data(), 6), -1);
    EXPECT_EQ(ZTlsWriteCertificateVerifyBody(0x0807, sig, 0, out.data(), 8), -1);
}

struct HelloInputs {
    uint8_t random[32];
    uint16_t suites[3] = {0x1301, 0x1302, 0x1303};
    uint16_t schemes[2] = {0x0403, 0x0807};
    uint8_t x25519[32];
    uint8_t p256[65];
    // Gives the fields predictable patterns. The x25519 key runs from 80 to 9f, values found in
    // neither the random nor the P-256 share, so swapped fields would show in the hex.
    HelloInputs() {
        for (int i = 0; i < 32; i++)
            random[i] = uint8_t(i), x25519[i] = uint8_t(0x80 + i);
        // 4 is the leading byte of an uncompressed point; the other 64 bytes are just their own
        // index.
        p256[0] = 4;
        for (int i = 1; i < 65; i++)
            p256[i] = uint8_t(i);
    }
};

TEST(ZTlsWrite, ClientHelloBodyLayout) {
    HelloInputs in;
    const uint8_t extra[] = {0x00, 0x05, 0x00, 0x00};
    std::vector<uint8_t> out(512);
    // Room: 11 + 77 + 12 + 4 + 6 + 97 + 4 = 211 for the name "example.com".
    int32_t n = ZTlsWriteClientHelloBody2(in.random, in.suites, 3, in.x25519, in.p256, in.schemes,
                                          2, out.data(), 211, "example.com", 11, extra, 4);
    // The room demanded is 211 but only 209 bytes are written: 47 before the extensions and 162 of
    // extensions. The check is stricter than the output needs, so a caller must size the buffer by
    // the formula and not by the result.
    ASSERT_EQ(n, 209);
    // Fixes the extension order as well as the bytes. `extra` is copied last and unchanged, so it
    // must already be made of whole extensions.
    std::string expected = "0303" + ToHex(in.random, 32) + "00" + "0006130113021303" + "0100" +
                           "00a2" +                                     // extensions: 162 bytes
                           "002b0003020304" +                           // supported_versions
                           "000a00060004001d0017" +                     // supported_groups
                           "000d000600040403" + "0807" +                // signature_algorithms
                           "0033006b0069" +                             // key_share
                           "001d0020" + ToHex(in.x25519, 32) +          //
                           "00170041" + ToHex(in.p256, 65) +            //
                           "00000010000e00000b6578616d706c652e636f6d" + // server_name
                           "00050000";
    EXPECT_EQ(Hex(out, n), expected);
    // 210 would hold the 209 bytes, yet it is refused because the check asks for 211.
    EXPECT_EQ(ZTlsWriteClientHelloBody2(in.random, in.suites, 3, in.x25519, in.p256, in.schemes, 2,
                                        out.data(), 210, "example.com", 11, extra, 4),
              -1);
    // Without a name the server_name extension is left out and 68 replaces 77 + length.
    n = ZTlsWriteClientHelloBody2(in.random, in.suites, 3, in.x25519, in.p256, in.schemes, 2,
                                  out.data(), 187, nullptr, 0, nullptr, 0);
    // 24 less than before: 20 for server_name and 4 for `extra`.
    EXPECT_EQ(n, 185);
    // The extensions length sits at 45, after version (2), random (32), session id length (1),
    // suites (8) and compression (2). 0x8a is 138, which is 162 - 24.
    EXPECT_EQ(ToHex(out.data() + 45, 2), "008a");
}

TEST(ZTlsWrite, ClientHelloBodyLimits) {
    HelloInputs in;
    // Far more room than any call here can use, so each -1 stems from a limit.
    std::vector<uint8_t> out(0x30000);
    int32_t room = int32_t(out.size());
    std::string name255(255, 'n');
    auto write = [&](int32_t suiteCount, int32_t schemeCount, int32_t nameLength,
                     const std::vector<int32_t>& shareLengths, int32_t extraLength) {
        // The arrays are as long as the largest length passed below, so an over-limit call still
        // describes real memory. Every share points at the same bytes, as only their lengths
        // matter here.
        std::vector<uint8_t> share(8193, 7), extra(0x10000, 0);
        std::vector<const uint8_t*> shares(shareLengths.size(), share.data());
        std::vector<uint16_t> groups(shareLengths.size(), 0x001D);
        std::vector<uint16_t> suites(300, 0x1301), schemes(300, 0x0403);
        return ZTlsWriteClientHelloBody(
            in.random, suites.data(), suiteCount, groups.data(), shares.data(), shareLengths.data(),
            int32_t(shareLengths.size()), schemes.data(), schemeCount, out.data(), room,
            name255.c_str(), nameLength, extra.data(), extraLength);
    };
    // The largest suite count, scheme count and name length are accepted together; the calls below
    // go one past each, or down to zero suites.
    EXPECT_GT(write(256, 256, 255, {32}, 0), 0);
    EXPECT_EQ(write(257, 1, 0, {32}, 0), -1);
    EXPECT_EQ(write(0, 1, 0, {32}, 0), -1);
    EXPECT_EQ(write(1, 257, 0, {32}, 0), -1);
    EXPECT_EQ(write(1, 1, 256, {32}, 0), -1);
    EXPECT_EQ(write(1, 1, 0, {8193}, 0), -1);
    EXPECT_EQ(write(1, 1, 0, {0}, 0), -1);
    // Nine shares of 32 bytes come to only 324 bytes with their headers, so this refusal is about
    // the number of shares.
    EXPECT_EQ(write(1, 1, 0, std::vector<int32_t>(9, 32), 0), -1);
    EXPECT_EQ(write(1, 1, 0, {32}, 0x10000), -1);
    // Eight shares of 8192 bytes overflow the 16-bit extension block.
    EXPECT_EQ(write(1, 1, 0, std::vector<int32_t>(8, 8192), 0), -1);
    EXPECT_GT(write(1, 1, 0, std::vector<int32_t>(7, 8192), 0), 0);
}

} // namespace
