// ZTlsBuildClientHello13 read back by the scripted peer's own ClientHello
// reader, and the hybrid client share against ML-KEM-768 and X25519 run
// directly.
#include "ZTlsClientHello13.h"
#include "ZTlsHybrid.h"
#include "ZTlsWrite.h"

#include "ZMlKem768.h"
#include "ZNistCurve.h"
#include "ZTlsPeerMessages.h"
#include "ZTlsTestData.h"
#include "ZX25519.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ztest;

// Builds ClientHellos from fixed seeds, parses them with the scripted peer's reader and compares
// the fields with values computed directly from the same private keys. Keys holds the inputs, and
// its constructor derives the hybrid share and the decapsulation key from the X25519 key and two
// ML-KEM seeds. Build turns a Keys into message bytes, where an empty result means refusal, and
// AlpnAndStatus supplies the extra extensions. The last test repeats the ML-KEM key generation
// with the same seeds to check the layout of the hybrid share.
struct Keys {
    TlsBytes x25519 = SeededBytes(61, 32);
    TlsBytes p256 = SeededBytes(62, 32);
    TlsBytes random = SeededBytes(63, 32);
    // 1216 bytes are the 1184-byte ML-KEM-768 encapsulation key followed by a 32-byte X25519
    // public key.
    TlsBytes hybrid = TlsBytes(1216);
    TlsBytes decapsulationKey = TlsBytes(2400);
    Keys() {
        TlsBytes d = SeededBytes(64, 32), z = SeededBytes(65, 32);
        EXPECT_TRUE(ZTlsHybridKeyGen(x25519.data(), d.data(), z.data(), hybrid.data(),
                                     decapsulationKey.data()));
    }
};

// Returns the message cut to its real length, or an empty vector when the builder reports zero or
// less. An empty suite list asks for the builder's default three, and hybrid = false passes a null
// share, which also drops group 0x11EC from the list.
TlsBytes Build(const Keys& k, const char* name, const TlsBytes& extra, std::vector<uint16_t> suites,
               bool hybrid, int32_t room = 8192) {
    TlsBytes out(size_t(room > 0 ? room : 0));
    int32_t n =
        ZTlsBuildClientHello13(k.x25519.data(), k.p256.data(), k.random.data(), out.data(), room,
                               name, extra.data(), int32_t(extra.size()), suites.data(),
                               int32_t(suites.size()), hybrid ? k.hybrid.data() : nullptr);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

TlsBytes AlpnAndStatus() {
    const char* names[] = {"h2", "http/1.1"};
    const int32_t lengths[] = {2, 8};
    uint8_t buffer[64];
    int32_t n = ZTlsWriteAlpnExtension(names, lengths, 2, buffer, 64);
    // The second extension is written straight after the first, with the room that is left: 64 -
    // n.
    n += ZTlsWriteStatusRequestExtension(buffer + n, 64 - n);
    return TlsBytes(buffer, buffer + n);
}

TEST(ZTlsClientHello13, OffersEveryShareInGroupOrder) {
    Keys k;
    TlsBytes hello = Build(k, "mail.example.org", AlpnAndStatus(), {}, true);
    TlsClientHello parsed;
    ASSERT_TRUE(parsed.Parse(hello));
    EXPECT_EQ(parsed.random, k.random);
    EXPECT_TRUE(parsed.sessionId.empty());
    EXPECT_EQ(parsed.suites, (std::vector<uint16_t>{0x1301, 0x1302, 0x1303}));
    EXPECT_EQ(parsed.versions, (std::vector<uint16_t>{0x0304}));
    // secp384r1 and secp521r1 are listed without a share, for a
    // HelloRetryRequest to ask for.
    EXPECT_EQ(parsed.groups, (std::vector<uint16_t>{0x11EC, 0x001D, 0x0017, 0x0018, 0x0019}));
    EXPECT_EQ(parsed.schemes,
              (std::vector<uint16_t>{0x0403, 0x0804, 0x0807, 0x0503, 0x0805, 0x0603, 0x0806}));
    ASSERT_EQ(parsed.shares.size(), 3u);
    EXPECT_EQ(parsed.shares[0].group, 0x11EC);
    EXPECT_EQ(parsed.shares[0].key, k.hybrid);
    uint8_t x[32], p[64];
    ZX25519::PublicKey(k.x25519.data(), x);
    // The expected shares are computed here from the private keys, so a share made from the wrong
    // key would not match.
    ASSERT_TRUE(ZP256::PublicKey(k.p256.data(), p));
    EXPECT_EQ(parsed.shares[1].key, TlsBytes(x, x + 32));
    // 4 marks an uncompressed point, so the P-256 share is 1 + 64 = 65 bytes.
    TlsBytes point = {4};
    point.insert(point.end(), p, p + 64);
    EXPECT_EQ(parsed.shares[2].key, point);
    EXPECT_EQ(parsed.serverName, "mail.example.org");
    EXPECT_EQ(parsed.alpn, (std::vector<std::string>{"h2", "http/1.1"}));
    EXPECT_TRUE(parsed.statusRequest);
    // The builder's own extensions come first and the caller's block last: 16 (ALPN) and 5
    // (status_request) are from AlpnAndStatus.
    EXPECT_EQ(parsed.extensionOrder, (std::vector<uint16_t>{43, 10, 13, 51, 0, 16, 5}));
}

TEST(ZTlsClientHello13, Variants) {
    // serverName, suites and hybrid go into Build; sentName, sentSuites and groups are what the
    // parsed message must show.
    struct Row {
        const char* name;
        std::string serverName;
        std::vector<uint16_t> suites;
        bool hybrid;
        std::string sentName;
        std::vector<uint16_t> sentSuites;
        std::vector<uint16_t> groups;
    };
    const Row rows[] = {
        {"no hybrid",
         "a.example",
         {},
         false,
         "a.example",
         {0x1301, 0x1302, 0x1303},
         {29, 23, 24, 25}},
        {"suites in given order",
         "a",
         {0x1303, 0x1301},
         true,
         "a",
         {0x1303, 0x1301},
         {0x11EC, 29, 23, 24, 25}},
        {"long name cut to 255",
         std::string(300, 'n'),
         {},
         false,
         std::string(255, 'n'),
         {0x1301, 0x1302, 0x1303},
         {29, 23, 24, 25}},
        {"IP literal sent as given",
         "127.0.0.1",
         {0x1302},
         false,
         "127.0.0.1",
         {0x1302},
         {29, 23, 24, 25}},
        {"no name", "", {}, false, "", {0x1301, 0x1302, 0x1303}, {29, 23, 24, 25}},
    };
    Keys k;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TlsClientHello parsed;
        ASSERT_TRUE(parsed.Parse(Build(k, row.serverName.c_str(), {}, row.suites, row.hybrid)));
        EXPECT_EQ(parsed.serverName, row.sentName);
        EXPECT_EQ(parsed.suites, row.sentSuites);
        EXPECT_EQ(parsed.groups, row.groups);
        bool hasNameExtension = false;
        for (uint16_t type : parsed.extensionOrder)
            hasNameExtension |= type == 0;
        // An empty parsed name could also come from an extension with an empty name; looking for
        // type 0 shows that the extension itself is left out.
        EXPECT_EQ(hasNameExtension, !row.sentName.empty());
    }
}

TEST(ZTlsClientHello13, RefusesBadArgumentsAndShortRoom) {
    Keys k;
    TlsBytes extra = AlpnAndStatus();
    std::string longest(255, 'x');
    // The room the connection gives: extra + 3072 always fits the longest name.
    TlsBytes full = Build(k, longest.c_str(), extra, {}, true, int32_t(extra.size()) + 3072);
    ASSERT_FALSE(full.empty());
    // One byte less than the message needs must give a refusal, not a message cut short.
    EXPECT_TRUE(Build(k, longest.c_str(), extra, {}, true, int32_t(full.size()) - 1).empty());
    EXPECT_TRUE(Build(k, "a", {}, std::vector<uint16_t>(17, 0x1301), false).empty());

    // A P-256 private key must lie between 1 and the group order minus 1; the two keys fall below
    // and above that range. The hybrid share is off, so it plays no part in the refusal.
    Keys zeroKey, rangeKey;
    zeroKey.p256.assign(32, 0);
    rangeKey.p256.assign(32, 0xFF); // above the group order
    EXPECT_TRUE(Build(zeroKey, "a", {}, {}, false).empty());
    EXPECT_TRUE(Build(rangeKey, "a", {}, {}, false).empty());
    uint8_t out[64];
    // Called directly because Build turns a failure into an empty vector and would hide the -1.
    EXPECT_EQ(ZTlsBuildClientHello13(nullptr, k.p256.data(), k.random.data(), out, 64, "a", nullptr,
                                     0, nullptr, 0, nullptr),
              -1);
}

TEST(ZTlsHybridKeyGen, ShareIsEncapsulationKeyThenX25519) {
    Keys k;
    // The same seeds, 64 and 65, as in the constructor of Keys, so both key generations must give
    // the same pair.
    TlsBytes d = SeededBytes(64, 32), z = SeededBytes(65, 32);
    TlsBytes ek(1184), dk(2400);
    ASSERT_TRUE(ZMlKem768::KeyGen(d.data(), z.data(), ek.data(), dk.data()));
    uint8_t x[32];
    ZX25519::PublicKey(k.x25519.data(), x);
    EXPECT_EQ(TlsBytes(k.hybrid.begin(), k.hybrid.begin() + 1184), ek);
    EXPECT_EQ(TlsBytes(k.hybrid.begin() + 1184, k.hybrid.end()), TlsBytes(x, x + 32));
    EXPECT_EQ(k.decapsulationKey, dk);

    // A missing seed fails and leaves nothing of a key behind.
    TlsBytes share(1216, 0xAA), key(2400, 0xAA);
    EXPECT_FALSE(ZTlsHybridKeyGen(k.x25519.data(), nullptr, z.data(), share.data(), key.data()));
    EXPECT_EQ(share, TlsBytes(1216, 0));
    EXPECT_EQ(key, TlsBytes(2400, 0));
}

} // namespace
