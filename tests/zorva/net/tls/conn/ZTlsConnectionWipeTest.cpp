// Secrets are wiped when they are dropped: the keys and secrets of an
// established connection and the plaintext of its records are found in no
// block the connection frees, and a handshake reset leaves no key material
// in the object.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZBytes.h"
#include "ZNetTestLoop.h"
#include "ZSlotOverride.h"
#include "ZTestWipeWatcher.h"
#include "ZTlsScriptedPeer.h"
#include "ZTlsTestClient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ztest;

// Registers known secret bytes as markers with a ZTestWipeWatcher, puts the watcher in place with
// a ZSlotOverride, and then checks how many freed blocks still held a marker. The markers are
// added before the override scope opens and the counts are read after it closes, so connections
// and buffers have to be created and freed inside it. One test proves that the watcher can see a
// leak; the other two expect none, from a scripted session and from a handshake reset.
const char kServerText[] = "server-plaintext-that-must-be-wiped";
const char kClientText[] = "client-plaintext-that-must-be-wiped";

// The lengths are those of suite 0x1302: 48-byte SHA-384 secrets and 32-byte AES-256 keys. Suite
// 0x1301 uses 32 and 16 bytes, so there the markers reach past the part in use.
void WatchKeys(ZTestWipeWatcher* watcher, const ZTls13Epoch& keys) {
    watcher->AddMarker(keys.clientSecret, 48);
    watcher->AddMarker(keys.serverSecret, 48);
    watcher->AddMarker(keys.clientKey, 32);
    watcher->AddMarker(keys.serverKey, 32);
}

// The watcher itself: a buffer released without wiping is caught.
TEST(ZTlsConnectionWipe, WatcherSeesAnUnwipedBuffer) {
    ZTestWipeWatcher watcher;
    watcher.AddMarker(kServerText);
    {
        ZSlotOverride scope(&watcher);
        ZBytes plain = ZBytes::FromData(kServerText, sizeof kServerText);
        plain.Clear();
        ZBytes wiped = ZBytes::FromData(kServerText, sizeof kServerText);
        wiped.SecureRelease();
    }
    // Clear gives the block back with the text in it and counts once; SecureRelease adds nothing,
    // so the sum is exactly 1.
    EXPECT_EQ(watcher.seenOnFree, 1);
}

TEST(ZTlsConnectionWipe, ReadWriteKeyUpdateAndCloseLeaveNothingBehind) {
    const uint16_t suite = 0x1302;
    ZTls13Epoch keys = TestApplicationKeys(suite, 91);
    TlsScriptedPeer peer;
    std::string error;
    ASSERT_TRUE(peer.Start({{TlsPeer::UseKeys(suite, keys), TlsPeer::SendData(Ascii(kServerText)),
                             TlsPeer::ExpectData(Ascii(kClientText)),
                             TlsPeer::Send({{22, HandshakeMessage(4, TlsBytes(40, 1))}}),
                             TlsPeer::SendKeyUpdate(true), TlsPeer::SendData(Ascii("x")),
                             TlsPeer::ExpectKeyUpdate(0), TlsPeer::ExpectCloseNotify()}},
                           &error));
    ZTestWipeWatcher watcher;
    WatchKeys(&watcher, keys);
    watcher.AddMarker(kServerText);
    watcher.AddMarker(kClientText);
    {
        ZSlotOverride scope(&watcher);
        NetLoop loop;
        loop.Run([&] {
            ZTlsConnection* c = ConnectWithKeys(loop.Loop(), peer.Port(), suite, keys);
            ASSERT_NE(c, nullptr);
            char buffer[64];
            EXPECT_EQ(c->Read(buffer, sizeof buffer, 5000), int32_t(strlen(kServerText)));
            EXPECT_EQ(c->Write(kClientText, int32_t(strlen(kClientText))),
                      int32_t(strlen(kClientText)));
            // To return the "x" this read must first get past the ticket (type 4) and the
            // KeyUpdate, so the read keys are replaced while the watcher is in place.
            EXPECT_EQ(c->Read(buffer, sizeof buffer, 5000), 1);
            c->Close();
            // Deleted inside the scope, so that the frees of the destructor are counted too.
            delete c;
        });
    }
    std::string log;
    EXPECT_TRUE(peer.Finish(&log)) << log;
    EXPECT_EQ(watcher.seenOnFree, 0);
    EXPECT_GT(watcher.largeFrees, 0); // the record buffers went through the watcher
}

TEST(ZTlsConnectionWipe, HandshakeResetWipesKeyMaterial) {
    ZTls13Epoch keys = TestApplicationKeys(0x1301, 5), handshake = TestApplicationKeys(0x1301, 6);
    ZTestWipeWatcher watcher;
    WatchKeys(&watcher, keys);
    WatchKeys(&watcher, handshake);
    const uint8_t priv[32] = "x25519-private-key-to-be-wiped!";
    // 65 characters and the terminating zero fill the 66 bytes of a P-521 scalar; the marker
    // covers the first 64.
    const uint8_t retry[66] = "a second ClientHello's P-521 scalar, wiped with the other keys!!!";
    watcher.AddMarker(priv, 32);
    watcher.AddMarker(retry, 64);
    {
        ZSlotOverride scope(&watcher);
        auto* c = new ZTlsConnection(nullptr);
        ZTlsConnectionSeam::Establish(c, nullptr, 0x1301, keys);
        ZTlsConnectionSeam::Handshake(c) = handshake;
        memcpy(ZTlsConnectionSeam::HandshakeSecret(c), handshake.clientSecret, 48);
        memcpy(ZTlsConnectionSeam::X25519Private(c), priv, 32);
        memcpy(ZTlsConnectionSeam::RetryPrivate(c), retry, 66);
        c->ResetHandshake();
        EXPECT_EQ(ZTlsConnectionSeam::Application(c).clientSequence, 0u);
        // Nothing of it is left in the object itself, which the watcher sees freed.
        delete c;
    }
    EXPECT_EQ(watcher.seenOnFree, 0);
    // Without a free seen by the watcher, the zero above would prove nothing.
    EXPECT_GE(watcher.frees, 1);
}

} // namespace
