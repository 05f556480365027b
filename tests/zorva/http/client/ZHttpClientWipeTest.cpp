// Credentials the client holds are wiped before their memory is freed:
// extra header lines (also those dropped by a cross-origin redirect), the
// proxy authorization, the SOCKS5 password and the client key.
#include <gtest/gtest.h>

#include "ZHttpClient.h"
#include "ZNetTestLoop.h"
#include "ZSlotOverride.h"
#include "ZTestWipeWatcher.h"

TEST(ZHttpClientWipe, SecretsNeverReachFreedMemory) {
    ZTestWipeWatcher watcher;
    watcher.AddMarker("SECRET-TOKEN-ONE");
    watcher.AddMarker("PROXY-SECRET-22");
    watcher.AddMarker("SOCKS-SECRET-333");
    watcher.AddMarker("CLIENT-KEY-4444");
    {
        ZSlotOverride scope(&watcher);
        ztest::NetLoop loop;
        ZHttpClient* client = new ZHttpClient(loop.Loop());
        ASSERT_TRUE(client->AddHeader("Authorization: Bearer SECRET-TOKEN-ONE"));
        for (int i = 0; i < 40; i++)
            ASSERT_TRUE(client->AddHeader("X-Filler: 0123456789abcdef"));
        client->proxyAuthorization.SetCString("Basic PROXY-SECRET-22");
        client->socks5Password.SetCString("SOCKS-SECRET-333");
        const char keyText[] = "CLIENT-KEY-4444";
        ZBytes key = ZBytes::FromData(keyText, sizeof keyText); // the owner wipes its own copy
        client->SetClientCertificate(ZBytes::FromData("chain", 5), key);
        client->ClearClientCertificate();
        client->SetClientCertificate(ZBytes::FromData("chain", 5), key);
        key.SecureRelease();
        EXPECT_TRUE(client->CheckRedirect("http://a.example/", "http://b.example/"));
        EXPECT_EQ(std::string(client->extraHeaders.CStr()).find("SECRET"), std::string::npos);
        delete client;
    }
    EXPECT_GT(watcher.frees, 0);
    EXPECT_EQ(watcher.seenOnFree, 0);
}
