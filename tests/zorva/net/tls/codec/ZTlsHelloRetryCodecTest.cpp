// The HelloRetryRequest reader and the writer of the second ClientHello: a
// table of requests built around one well-formed one, and second
// ClientHellos read back by the scripted peer's reader, which must equal the
// first but for what the retry asked.
#include "ZTlsRead.h"
#include "ZTlsWrite.h"

#include "ZTestSupport.h"
#include "ZTlsPeerMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using ztest::FromHex;
using ztest::TlsClientHello;

// Covers both halves of a TLS 1.3 retry: reading the server's request and writing the ClientHello
// that answers it. A retry has the form of a ServerHello and is told apart by this random value,
// so Retry() uses it by default and one row replaces it. FirstHello() builds the message that
// ZTlsWriteRetryClientHello rewrites; TlsClientHello then parses both versions, and the test
// compares them field by field.
const std::string kRetryRandom = "cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c";

// A HelloRetryRequest body with these extensions (hex).
std::string Retry(const std::string& extensions, const std::string& sessionId = "00",
                  const std::string& random = kRetryRandom) {
    // The string holds two hex digits per byte, so half its size is the byte count. Two extensions
    // of 12 digits each make 24 / 2 = 12, written as 000c.
    uint8_t length[2] = {uint8_t(extensions.size() / 2 >> 8), uint8_t(extensions.size() / 2)};
    return "0303" + random + sessionId + "1302" + "00" + ztest::ToHex(length, 2) + extensions;
}

TEST(ZTlsHelloRetryCodec, ReadsTheRequest) {
    // Each extension is a 2-byte type, a 2-byte length and the value. The cookie has a second
    // length inside: 5 bytes of value are 0003 and the three cookie bytes.
    const std::string versions = "002b00020304", group = "003300020018",
                      cookie = "002c00050003abcdef";
    // Most refused rows spoil one thing in a request that would otherwise pass. The overrunning
    // cookie, for instance, claims 4 bytes inside while only one follows.
    struct Row {
        const char* name;
        std::string body;
        bool ok;
        uint16_t group;
        const char* cookie;
    } rows[] = {
        {"a group", Retry(versions + group), true, 0x18, ""},
        {"a group and a cookie", Retry(group + cookie + versions), true, 0x18, "abcdef"},
        {"a cookie only", Retry(versions + cookie), true, 0, "abcdef"},
        {"neither: nothing would change", Retry(versions), false, 0, ""},
        {"no supported_versions", Retry(group), false, 0, ""},
        {"TLS 1.2 selected", Retry("002b00020303" + group), false, 0, ""},
        {"key_share with a key", Retry(versions + "00330006001800020102"), false, 0, ""},
        {"key_share for group 0", Retry(versions + "003300020000"), false, 0, ""},
        {"key_share twice", Retry(versions + group + "003300020019"), false, 0, ""},
        {"an empty cookie", Retry(versions + "002c00020000"), false, 0, ""},
        {"a cookie overrunning", Retry(versions + "002c00030004ab"), false, 0, ""},
        {"an extension not offered", Retry(versions + group + "001000020000"), false, 0, ""},
        {"a session id echoed", Retry(versions + group, "0101"), false, 0, ""},
        {"bytes after the extensions", Retry(versions + group) + "00", false, 0, ""},
        {"an ordinary ServerHello", Retry(versions + group, "00", std::string(64, '1')), false, 0,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes body = FromHex(row.body);
        // Starts at a value no row expects, so the cookie-only row proves that the reader itself
        // sets the group to 0.
        uint16_t suite = 0, chosen = 0xFFFF;
        const uint8_t* c = nullptr;
        int32_t cookieLength = -1;
        ASSERT_EQ(ZTlsParseHelloRetryRequest(body.data(), int32_t(body.size()), &suite, &chosen, &c,
                                             &cookieLength),
                  row.ok);
        // The outputs are checked only after success; a refused request promises nothing about
        // them.
        if (!row.ok) continue;
        EXPECT_EQ(suite, 0x1302);
        EXPECT_EQ(chosen, row.group);
        EXPECT_EQ(c ? ztest::ToHex(c, size_t(cookieLength)) : "", row.cookie);
        EXPECT_TRUE(ZTlsIsHelloRetryRequest(body.data(), int32_t(body.size())));
    }
}

// A first ClientHello as the client builds it: two shares, ALPN and
// status_request as extra extensions, and optionally a ticket offer.
Bytes FirstHello(bool withPsk) {
    uint8_t random[32] = {7};
    // The groups in `more` are offered without a share. That makes 0x0018 a group the server may
    // ask for in a retry.
    const uint16_t suites[] = {0x1301, 0x1302}, groups[] = {0x001D, 0x0017},
                   more[] = {0x0018, 0x0019}, schemes[] = {0x0403, 0x0807};
    Bytes x25519(32, 0x11), p256(65, 0x22);
    const uint8_t* shares[] = {x25519.data(), p256.data()};
    const int32_t lengths[] = {32, 65};
    uint8_t extra[512];
    const char* names[] = {"imap"};
    const int32_t nameLengths[] = {4};
    // The extra extensions are laid end to end in one buffer, with n as the length so far.
    int32_t n = ZTlsWriteAlpnExtension(names, nameLengths, 1, extra, 64);
    n += ZTlsWriteStatusRequestExtension(extra + n, 64);
    if (withPsk) {
        const uint8_t ticket[] = {'t', 'k'}, mode = 1;
        const uint8_t* identities[] = {ticket};
        const int32_t identityLengths[] = {2};
        const uint32_t ages[] = {1234};
        int32_t offset = 0;
        n += ZTlsWritePskModesExtension(&mode, 1, extra + n, 16);
        // Written after the others because TLS 1.3 requires pre_shared_key to be the last
        // extension.
        n += ZTlsWritePreSharedKeyExtension(identities, identityLengths, ages, 1, 32, extra + n,
                                            128, &offset);
    }
    Bytes message(1024);
    // The body goes in 4 bytes from the start, which leaves room for the handshake header filled
    // in below.
    int32_t body =
        ZTlsWriteClientHelloBody(random, suites, 2, groups, shares, lengths, 2, schemes, 2,
                                 message.data() + 4, 1020, "mail.example", 12, extra, n, more, 2);
    EXPECT_GT(body, 0);
    message.resize(size_t(body) + 4);
    // Type 1 is ClientHello, followed by a 3-byte length. Its top byte can be 0 because the body
    // has at most 1020 bytes.
    message[0] = 1;
    message[1] = 0;
    message[2] = uint8_t(body >> 8);
    message[3] = uint8_t(body);
    return message;
}

TEST(ZTlsHelloRetryCodec, WritesTheSecondClientHello) {
    // Shaped like an uncompressed P-384 point: the byte 4 and two coordinates of 48 bytes, 97 in
    // all.
    Bytes share(97, 0x33), cookie = FromHex("c0c0c0");
    share[0] = 4;
    struct Row {
        const char* name;
        bool firstPsk, keepPsk;
        // Zero stands for a retry that names no group, where the shares of the first hello stay as
        // they were.
        uint16_t group;
        bool cookie;
    } rows[] = {
        {"a share of the group", false, false, 0x18, false},
        {"and a cookie", false, false, 0x18, true},
        {"a cookie, the shares kept", false, false, 0, true},
        {"the ticket kept, after the cookie", true, true, 0x18, true},
        {"the ticket dropped", true, false, 0x18, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes first = FirstHello(row.firstPsk);
        // Room for the first message, the new share, the cookie and 16 bytes for their headers;
        // the vector is cut to the real length afterwards.
        Bytes second(first.size() + share.size() + cookie.size() + 16);
        int32_t binderListAt = 0;
        int32_t n = ZTlsWriteRetryClientHello(
            first.data(), int32_t(first.size()), row.group, share.data(), int32_t(share.size()),
            row.cookie ? cookie.data() : nullptr, row.cookie ? 3 : 0, row.keepPsk, second.data(),
            int32_t(second.size()), &binderListAt);
        ASSERT_GT(n, 0);
        second.resize(size_t(n));
        TlsClientHello a, b;
        ASSERT_TRUE(a.Parse(first));
        ASSERT_TRUE(b.Parse(second));
        EXPECT_EQ(a.random, b.random);
        EXPECT_EQ(a.suites, b.suites);
        EXPECT_EQ(a.groups, b.groups);
        EXPECT_EQ(a.schemes, b.schemes);
        EXPECT_EQ(a.alpn, b.alpn);
        EXPECT_EQ(a.serverName, b.serverName);
        EXPECT_EQ(a.statusRequest, b.statusRequest);
        if (row.group) {
            // The share of the requested group replaces both earlier shares; it is not added to
            // them.
            ASSERT_EQ(b.shares.size(), 1u);
            EXPECT_EQ(b.shares[0].group, row.group);
            EXPECT_EQ(b.shares[0].key, share);
        } else {
            EXPECT_EQ(b.shares.size(), a.shares.size());
        }
        EXPECT_EQ(b.cookie, row.cookie ? cookie : Bytes());
        EXPECT_EQ(b.pskIdentities, row.keepPsk ? a.pskIdentities : std::vector<Bytes>());
        if (row.keepPsk) {
            EXPECT_EQ(b.extensionOrder.back(), 41); // pre_shared_key stays last
            // A binder covers the hello up to the binder list, and that part has changed. The
            // caller needs the new position to compute the binders again; without a ticket it is
            // -1.
            EXPECT_EQ(size_t(binderListAt), b.pskBindersAt);
        } else {
            EXPECT_EQ(binderListAt, -1);
        }
    }
    // Too little room, a message that is not a ClientHello, and a group
    // without a share fail.
    Bytes first = FirstHello(false), out(first.size() + 200);
    int32_t at = 0;
    // 100 bytes would hold the 97-byte share but not the message around it.
    EXPECT_EQ(ZTlsWriteRetryClientHello(first.data(), int32_t(first.size()), 0x18, share.data(), 97,
                                        nullptr, 0, false, out.data(), 100, &at),
              -1);
    Bytes notHello = first;
    // Type 2 is ServerHello; the rest of the message is unchanged, so the type alone causes the
    // refusal.
    notHello[0] = 2;
    EXPECT_EQ(ZTlsWriteRetryClientHello(notHello.data(), int32_t(notHello.size()), 0x18,
                                        share.data(), 97, nullptr, 0, false, out.data(),
                                        int32_t(out.size()), &at),
              -1);
    EXPECT_EQ(ZTlsWriteRetryClientHello(first.data(), int32_t(first.size()), 0x18, nullptr, 0,
                                        nullptr, 0, false, out.data(), int32_t(out.size()), &at),
              -1);
}

} // namespace
