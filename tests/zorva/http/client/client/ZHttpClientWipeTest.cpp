// Credentials the client holds are wiped before their memory is freed:
// extra header lines (also those dropped by a cross-origin redirect), the
// proxy authorization, the SOCKS5 password and the client key.
#include <gtest/gtest.h>

#include "ZHttpClient.h"
#include "ZNetTestLoop.h"
#include "ZSlotOverride.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZTestWipeWatcher.h"
#include "ZTlsPrivateKey.h"
#include "ZTlsTestKeys.h"

TEST(ZHttpClientWipe, SecretsNeverReachFreedMemory) {
    std::string dir = ztest::MakeTempDir("httpwipe");
    ASSERT_TRUE(ztest::MakeKeyAndCertificate(dir, "client", "ed25519"));
    ZTlsPrivateKey key;
    ASSERT_TRUE(ztest::LoadPrivateKey(dir + "/client.key", &key));
    std::vector<uint8_t> der = ztest::FileBytes(dir + "/client.der");
    ztest::RemoveTree(dir);
    ZTestWipeWatcher watcher;
    watcher.AddMarker("SECRET-TOKEN-ONE");
    watcher.AddMarker("PROXY-SECRET-22");
    watcher.AddMarker("SOCKS-SECRET-333");
    watcher.AddMarker(key.ed25519KeyPair, 32);
    {
        ZSlotOverride scope(&watcher);
        ztest::NetLoop loop;
        ZHttpClient* client = new ZHttpClient(loop.Loop());
        ASSERT_TRUE(client->AddHeader("Authorization: Bearer SECRET-TOKEN-ONE"));
        for (int i = 0; i < 40; i++)
            ASSERT_TRUE(client->AddHeader("X-Filler: 0123456789abcdef"));
        client->proxyAuthorization.SetCString("Basic PROXY-SECRET-22");
        client->socks5Password.SetCString("SOCKS-SECRET-333");
        ZBytes chain = ZBytes::FromData(der.data(), uint32_t(der.size()));
        ASSERT_TRUE(client->SetClientCertificate(chain, key));
        client->ClearClientCertificate();
        ASSERT_TRUE(client->SetClientCertificate(chain, key));
        EXPECT_TRUE(client->CheckRedirect("http://a.example/", "http://b.example/"));
        EXPECT_EQ(std::string(client->extraHeaders.CStr()).find("SECRET"), std::string::npos);
        delete client;
    }
    ZTlsPrivateKey::Wipe(&key); // the owner wipes its own copy
    EXPECT_GT(watcher.frees, 0);
    EXPECT_EQ(watcher.seenOnFree, 0);
}
