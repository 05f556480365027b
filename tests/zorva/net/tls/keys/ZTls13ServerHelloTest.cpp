// ZTls13::ProcessServerHello as one table: each group and suite gives the
// handshake keys the server side computes from its own key; spoilt hellos,
// unoffered suites and unusable keys fail and leave nothing behind.
#include "ZTls13.h"
#include "ZTlsHybrid.h"
#include "ZTlsWrite.h"

#include "ZMlKem768.h"
#include "ZNistCurve.h"
#include "ZTestSupport.h"
#include "ZTlsPeerMessages.h"
#include "ZTlsTestData.h"
#include "ZX25519.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace ztest;

// Checks how a TLS 1.3 client handles a ServerHello by deriving every expected secret a second
// time from the server's end. Fixed client keys go into a ClientHello made by the library's
// writer, a hand-built ServerHello answers it, and ProcessServerHello turns both messages and the
// client's private keys into secrets. The table test then repeats the derivation with the
// single-step functions, starting from the server's private key, and compares hex dumps. Hello and
// processing call must use the same ClientKeys object, or the two sides would not agree. A second
// test looks at the hybrid secret alone.
struct ClientKeys {
    TlsBytes x25519 = SeededBytes(11, 32);
    TlsBytes p256 = SeededBytes(12, 32);
    uint8_t x25519Public[32];
    uint8_t p256Point[65];
    TlsBytes mlkemD = SeededBytes(13, 32), mlkemZ = SeededBytes(14, 32);
    uint8_t encapsulationKey[1184];
    uint8_t decapsulationKey[2400];
    // Default member initialisers run before this body, so the seeds are already filled when the
    // public halves are computed from them. The checks are EXPECT because gtest's ASSERT macros
    // return from the function and cannot be used in a constructor.
    ClientKeys() {
        ZX25519::PublicKey(x25519.data(), x25519Public);
        // ZP256 deals in the bare 64 bytes of X and Y. The uncompressed-point marker 0x04 that TLS
        // puts in front is set by hand, and code needing only the coordinates passes p256Point +
        // 1.
        p256Point[0] = 4;
        EXPECT_TRUE(ZP256::PublicKey(p256.data(), p256Point + 1));
        EXPECT_TRUE(
            ZMlKem768::KeyGen(mlkemD.data(), mlkemZ.data(), encapsulationKey, decapsulationKey));
    }
};

// The writer is given the X25519 and P-256 public keys but not the encapsulation key, so the
// hybrid rows depend on the decapsulation key handed to ProcessServerHello.
TlsBytes ClientHello(const ClientKeys& k, std::vector<uint16_t> suites) {
    uint8_t random[32] = {7};
    const uint16_t schemes[] = {0x0403, 0x0807};
    TlsBytes body(2048);
    int32_t n = ZTlsWriteClientHelloBody2(random, suites.data(), int32_t(suites.size()),
                                          k.x25519Public, k.p256Point, schemes, 2, body.data(),
                                          2048, "example.com", 11, nullptr, 0);
    // A writer failure becomes an empty body here; a negative count cast to size_t would ask for
    // an enormous resize instead.
    body.resize(size_t(n > 0 ? n : 0));
    return HandshakeMessage(1, body);
}

// Field order follows RFC 8446: legacy version, random, empty session id, suite, null compression,
// then the extensions supported_versions (43, value 0x0304) and key_share (51). A P-256 share
// holds 2 bytes of group, 2 of length and 65 of key, 69 in all.
TlsBytes ServerHello(uint16_t suite, uint16_t group, const TlsBytes& key) {
    TlsBytes body, extensions, share;
    PutU16(&body, 0x0303);
    PutBytes(&body, SeededBytes(21, 32));
    PutU8(&body, 0);
    PutU16(&body, suite);
    PutU8(&body, 0);
    PutBytes(&extensions, Extension(43, {3, 4}));
    PutU16(&share, group);
    PutBlock(&share, 2, key);
    PutBytes(&extensions, Extension(51, share));
    PutBlock(&body, 2, extensions);
    return HandshakeMessage(2, body);
}

struct ServerHelloRow {
    const char* name;
    std::vector<uint16_t> offered;
    uint16_t suite, group;
    TlsBytes serverKey; // the share in the ServerHello
    TlsBytes shared;    // what the server side computed; empty: the call must fail
    // False passes a null decapsulation key to the call.
    bool withDecapsulationKey = true;
    // Empty means no PSK: the call then gets a null pointer and length 0.
    TlsBytes psk = {};
};

TEST(ZTls13ServerHello, Table) {
    ClientKeys k;
    TlsBytes serverX = SeededBytes(31, 32), serverP = SeededBytes(32, 32);
    uint8_t serverXPublic[32], serverPPoint[65] = {4}, xShared[32], pShared[32];
    ZX25519::PublicKey(serverX.data(), serverXPublic);
    ASSERT_TRUE(ZP256::PublicKey(serverP.data(), serverPPoint + 1));
    // The expected secrets use the server's private key with the client's public one. The code
    // under test works from the opposite halves, so equal results show that both ends agree.
    ASSERT_TRUE(ZX25519::SharedSecret(serverX.data(), k.x25519Public, xShared));
    ASSERT_TRUE(ZP256::Ecdh(serverP.data(), k.p256Point + 1, pShared));
    TlsBytes xKey(serverXPublic, serverXPublic + 32), pKey(serverPPoint, serverPPoint + 65);
    TlsBytes x(xShared, xShared + 32), p(pShared, pShared + 32);
    // The hybrid share: a ciphertext (decapsulated by implicit rejection when
    // it is not a real one) and the server's X25519 key.
    TlsBytes hybridKey = SeededBytes(33, 1088);
    PutBytes(&hybridKey, xKey);
    uint8_t mlkemSecret[32];
    // Only the first 1088 bytes of hybridKey are ciphertext; the 32 appended bytes of the X25519
    // key are not part of this input.
    ASSERT_TRUE(ZMlKem768::Decaps(k.decapsulationKey, hybridKey.data(), mlkemSecret));
    TlsBytes hybrid(mlkemSecret, mlkemSecret + 32);
    PutBytes(&hybrid, x);
    // The coordinates stay valid and only the marker changes, so a refusal can come from nothing
    // but the first byte.
    TlsBytes noPoint = pKey;
    noPoint[0] = 3;
    const std::vector<uint16_t> all = {0x1301, 0x1302, 0x1303};

    // The failing rows change one thing each. The 32-byte PSK fits SHA-256 under 0x1301 but not
    // the 48-byte hash of 0x1302. Wrong sizes are 65 bytes where X25519 needs 32, and 32 where the
    // hybrid share needs 1088 + 32 = 1120. The all-zero X25519 key would give an all-zero shared
    // secret.
    ServerHelloRow rows[] = {
        {"x25519, AES-128-GCM", all, 0x1301, 0x001D, xKey, x},
        {"x25519, AES-256-GCM", all, 0x1302, 0x001D, xKey, x},
        {"secp256r1, ChaCha20-Poly1305", all, 0x1303, 0x0017, pKey, p},
        {"hybrid", all, 0x1301, 0x11EC, hybridKey, hybrid},
        {"PSK of the hash length", all, 0x1301, 0x001D, xKey, x, true, SeededBytes(41, 32)},
        {"PSK of the wrong length", all, 0x1302, 0x001D, xKey, {}, true, SeededBytes(41, 32)},
        {"suite not offered", {0x1301}, 0x1302, 0x001D, xKey, {}},
        {"unknown suite", all, 0x1304, 0x001D, xKey, {}},
        {"unknown group", all, 0x1301, 0x0018, pKey, {}},
        {"P-256 key without 0x04", all, 0x1301, 0x0017, noPoint, {}},
        {"P-256 key for x25519", all, 0x1301, 0x001D, pKey, {}},
        {"all-zero x25519 key", all, 0x1301, 0x001D, TlsBytes(32, 0), {}},
        {"hybrid without a decapsulation key", all, 0x1301, 0x11EC, hybridKey, {}, false},
        {"hybrid share of the wrong size", all, 0x1301, 0x11EC, xKey, {}},
    };
    for (const ServerHelloRow& row : rows) {
        SCOPED_TRACE(row.name);
        TlsBytes ch = ClientHello(k, row.offered),
                 sh = ServerHello(row.suite, row.group, row.serverKey);
        ZTls13ServerHelloResult result{};
        uint8_t handshakeSecret[48];
        ZTls13Epoch epoch;
        // The outputs start as 0xEE, so zeros found after a failure prove that the call cleared
        // them and were not there by chance.
        memset(handshakeSecret, 0xEE, sizeof handshakeSecret);
        memset(&epoch, 0xEE, sizeof epoch);
        bool ok = ZTls13::ProcessServerHello(
            ch.data(), int32_t(ch.size()), sh.data(), int32_t(sh.size()), k.x25519.data(),
            k.p256.data(), row.psk.empty() ? nullptr : row.psk.data(), int32_t(row.psk.size()),
            row.withDecapsulationKey ? k.decapsulationKey : nullptr, &result, handshakeSecret,
            &epoch);
        // An empty expected secret stands for failure. ASSERT stops the test here because the
        // comparisons below make no sense with the wrong outcome.
        ASSERT_EQ(ok, !row.shared.empty());
        if (!ok) {
            EXPECT_EQ(ToHex(handshakeSecret, 48), std::string(96, '0'));
            EXPECT_EQ(ToHex(epoch.clientKey, 32), std::string(64, '0'));
            continue;
        }
        EXPECT_EQ(result.suite, row.suite);
        EXPECT_EQ(result.group, row.group);
        // The same keys from the steps on the server's side.
        const bool big = row.suite == 0x1302;
        const int32_t hashLength = big ? 48 : 32;
        EXPECT_EQ(result.hashLength, hashLength);
        EXPECT_EQ(result.keyLength, row.suite == 0x1301 ? 16 : 32);
        uint8_t early[48], hs[48], hash[48], c[48], s[48], key[32], iv[12];
        const uint8_t* psk = row.psk.empty() ? nullptr : row.psk.data();
        int32_t sharedLength = int32_t(row.shared.size());
        // The order is forced, as each step feeds the next: early secret from the PSK, handshake
        // secret from that and the shared secret, transcript hash over both hellos, then the two
        // traffic secrets. Key and IV are expanded from the server's secret only; the client
        // direction is compared through its traffic secret.
        if (big) {
            ASSERT_TRUE(ZTls13::EarlySecret384(psk, int32_t(row.psk.size()), early));
            ASSERT_TRUE(ZTls13::HandshakeSecret384(early, row.shared.data(), sharedLength, hs));
            ASSERT_TRUE(ZTls13::HashHelloSha384(ch.data(), int32_t(ch.size()), sh.data(),
                                                int32_t(sh.size()), hash));
            ASSERT_TRUE(ZTls13::ExpandSecret384(hs, "c hs traffic", hash, 48, c));
            ASSERT_TRUE(ZTls13::ExpandSecret384(hs, "s hs traffic", hash, 48, s));
            ASSERT_TRUE(ZTls13::TrafficKeys384(s, result.keyLength, key, iv));
        } else {
            ASSERT_TRUE(ZTls13::EarlySecret256(psk, int32_t(row.psk.size()), early));
            ASSERT_TRUE(ZTls13::HandshakeSecret256(early, row.shared.data(), sharedLength, hs));
            ASSERT_TRUE(ZTls13::HashHelloSha256(ch.data(), int32_t(ch.size()), sh.data(),
                                                int32_t(sh.size()), hash));
            ASSERT_TRUE(ZTls13::ExpandSecret256(hs, "c hs traffic", hash, 32, c));
            ASSERT_TRUE(ZTls13::ExpandSecret256(hs, "s hs traffic", hash, 32, s));
            ASSERT_TRUE(ZTls13::TrafficKeys256(s, result.keyLength, key, iv));
        }
        size_t n = size_t(hashLength);
        // Only the suite's hash length is compared. With SHA-256 that is 32 bytes, and the rest of
        // the 48-byte buffers is ignored.
        EXPECT_EQ(ToHex(handshakeSecret, n), ToHex(hs, n));
        EXPECT_EQ(ToHex(epoch.clientSecret, n), ToHex(c, n));
        EXPECT_EQ(ToHex(epoch.serverSecret, n), ToHex(s, n));
        EXPECT_EQ(ToHex(epoch.serverKey, size_t(result.keyLength)),
                  ToHex(key, size_t(result.keyLength)));
        EXPECT_EQ(ToHex(epoch.serverIv, 12), ToHex(iv, 12));
    }
}

// Each half is computed separately and compared with its place in the 64-byte output, so swapping
// the halves would fail even though both were correct.
TEST(ZTls13ServerHello, HybridSecretIsKemThenX25519) {
    ClientKeys k;
    TlsBytes share = SeededBytes(51, 1088);
    uint8_t serverPublic[32], out[64], kem[32], dh[32];
    TlsBytes serverPrivate = SeededBytes(52, 32);
    ZX25519::PublicKey(serverPrivate.data(), serverPublic);
    share.insert(share.end(), serverPublic, serverPublic + 32);
    ASSERT_TRUE(ZTlsHybridSharedSecret(share.data(), k.x25519.data(), k.decapsulationKey, out));
    ASSERT_TRUE(ZMlKem768::Decaps(k.decapsulationKey, share.data(), kem));
    ASSERT_TRUE(ZX25519::SharedSecret(serverPrivate.data(), k.x25519Public, dh));
    EXPECT_EQ(ToHex(out, 32), ToHex(kem, 32));
    EXPECT_EQ(ToHex(out + 32, 32), ToHex(dh, 32));
    // A small-order X25519 key fails and leaves no half of the secret behind.
    std::fill(share.begin() + 1088, share.end(), 0);
    // The ciphertext is unchanged, so the ML-KEM half could still be computed, and out holds the
    // 64 good bytes of the earlier call. Zeros afterwards therefore show that the whole buffer was
    // wiped.
    EXPECT_FALSE(ZTlsHybridSharedSecret(share.data(), k.x25519.data(), k.decapsulationKey, out));
    EXPECT_EQ(ToHex(out, 64), std::string(128, '0'));
}

} // namespace
