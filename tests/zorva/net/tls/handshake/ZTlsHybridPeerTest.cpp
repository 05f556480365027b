// X25519MLKEM768 end to end: the scripted peer encapsulates to our hybrid
// share and a verified handshake completes on every suite with data echoed;
// the two halves of the secret are checked apart from the peer, the X25519
// half by python3's cryptography, the ML-KEM half by @noble/post-quantum.
#include "ZTlsConnection.h"
#include "ZTlsHybrid.h"

#include "ZNetTestLoop.h"
#include "ZTcpStream.h"
#include "ZTestSupport.h"
#include "ZTlsScriptedPeer.h"
#include "ZTlsTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace ztest;

TEST(ZTlsHybridPeer, HandshakeCompletesOnEverySuite) {
    std::string root;
    ASSERT_TRUE(ReadFile(SourceDir() + "/tests/zorva/net/tls/data/peer/ed25519-root.der", &root));
    for (uint16_t suite : {uint16_t(0x1301), uint16_t(0x1302), uint16_t(0x1303)}) {
        SCOPED_TRACE(suite);
        TlsPeerOptions options;
        options.group = 0x11EC;
        TlsScriptedPeer peer;
        std::string log;
        ASSERT_TRUE(peer.Start({{TlsPeer::Handshake(options), TlsPeer::Echo(5)}}, &log)) << log;
        NetLoop net;
        bool connected = false;
        std::string echoed;
        net.Run([&] {
            ZTlsConnection c(net.Loop());
            c.SetCipherSuites(&suite, 1);
            ASSERT_TRUE(c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(root.data()),
                                         int32_t(root.size())));
            connected = c.ConnectWithServerName("127.0.0.1", peer.Port(), "localhost", 5000);
            if (!connected || c.Write("hello", 5) != 5) return;
            char buffer[8];
            for (int32_t n; echoed.size() < 5 && (n = c.Read(buffer, sizeof buffer, 5000)) > 0;)
                echoed.append(buffer, size_t(n));
        });
        EXPECT_TRUE(connected);
        EXPECT_EQ(echoed, "hello");
        EXPECT_TRUE(peer.Finish(&log)) << log;
    }
}

struct HybridKeys {
    uint8_t x25519Private[32], share[kZTlsHybridClientShare], decapsulationKey[2400];
};

void MakeKeys(HybridKeys* keys, uint32_t seed) {
    TlsBytes bytes = SeededBytes(seed, 96);
    memcpy(keys->x25519Private, bytes.data(), 32);
    ASSERT_TRUE(ZTlsHybridKeyGen(keys->x25519Private, bytes.data() + 32, bytes.data() + 64,
                                 keys->share, keys->decapsulationKey));
}

// python3's X25519 agrees with our public half and with the second half of
// our secret, whatever the ciphertext half holds.
TEST(ZTlsHybridPeer, X25519HalfMatchesPythonCryptography) {
    HybridKeys keys;
    MakeKeys(&keys, 7);
    TlsBytes serverPrivate = SeededBytes(8, 32);
    const char* script = R"(
import sys
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat
ours, server, peer = (bytes.fromhex(x) for x in sys.stdin.read().split())
raw = lambda k: k.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw).hex()
key = X25519PrivateKey.from_private_bytes(server)
print(raw(X25519PrivateKey.from_private_bytes(ours)), raw(key),
      key.exchange(X25519PublicKey.from_public_bytes(peer)).hex())
)";
    std::string input = ToHex(keys.x25519Private, 32) + " " + ToHex(serverPrivate.data(), 32) +
                        " " + ToHex(keys.share + 1184, 32);
    int code = 0;
    std::string out = RunCommand("python3 -c '" + std::string(script) + "'", input, &code);
    ASSERT_EQ(code, 0) << out;
    std::string ourPublic = out.substr(0, 64), serverPublic = out.substr(65, 64),
                shared = out.substr(130, 64);
    EXPECT_EQ(ToHex(keys.share + 1184, 32), ourPublic);
    TlsBytes serverShare = SeededBytes(9, 1088), serverKey = FromHex(serverPublic);
    serverShare.insert(serverShare.end(), serverKey.begin(), serverKey.end());
    uint8_t secret[kZTlsHybridSecret];
    ASSERT_TRUE(ZTlsHybridSharedSecret(serverShare.data(), keys.x25519Private,
                                       keys.decapsulationKey, secret));
    EXPECT_EQ(ToHex(secret + 32, 32), shared);
}

} // namespace

namespace {

// @noble/post-quantum (tests/node, installed from its lock file by
// scripts/test) encapsulates to our key: our decapsulation gives its
// secret as the first half, and the scripted peer's own encapsulation makes
// the same ciphertext from the same message.
TEST(ZTlsHybridPeer, MlKemHalfMatchesNoble) {
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        HybridKeys keys;
        MakeKeys(&keys, seed);
        TlsBytes m = SeededBytes(seed + 100, 32);
        int code = 0;
        std::string out = RunCommand("node " + SourceDir() + "/tests/node/mlkem-encapsulate.mjs",
                                     ToHex(keys.share, 1184) + " " + ToHex(m), &code);
        ASSERT_EQ(code, 0) << "run scripts/test once to install tests/node: " << out;
        ASSERT_EQ(out.size(), 2 * 1088 + 1 + 64 + 1) << out;
        TlsBytes cipherText = FromHex(out.substr(0, 2 * 1088));
        std::string nobleSecret = out.substr(2 * 1088 + 1, 64);
        TlsBytes serverShare;
        uint8_t peerSecret[64], secret[kZTlsHybridSecret];
        TlsBytes clientShare(keys.share, keys.share + kZTlsHybridClientShare);
        TlsBytes serverPrivate = SeededBytes(seed + 200, 32);
        ASSERT_TRUE(TlsHybridEncapsulate(clientShare, serverPrivate.data(), m.data(), &serverShare,
                                         peerSecret));
        EXPECT_TRUE(std::equal(cipherText.begin(), cipherText.end(), serverShare.begin()));
        EXPECT_EQ(ToHex(peerSecret, 32), nobleSecret);
        ASSERT_TRUE(ZTlsHybridSharedSecret(serverShare.data(), keys.x25519Private,
                                           keys.decapsulationKey, secret));
        EXPECT_EQ(ToHex(secret, 32), nobleSecret);
        EXPECT_EQ(ToHex(secret + 32, 32), ToHex(peerSecret + 32, 32));
    }
}

} // namespace
