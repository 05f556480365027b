// The handshake's stack use on the 256 KiB job stack the network code runs
// on: a hybrid handshake verifying an RSA-4096 chain, measured by painting
// the free stack below the coroutine's frame and finding the deepest write.
#include "ZTlsConnection.h"

#include "ZNetTestLoop.h"
#include "ZTestSupport.h"
#include "ZTlsScriptedPeer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace ztest;

constexpr size_t kPainted = 200 * 1024; // of the 256 KiB, below the test's own frames
constexpr uint8_t kPaint = 0xA5;

// Writes the pattern below the caller's frame; returns its lowest byte.
__attribute__((noinline, no_sanitize("address"))) uint8_t* PaintBelow() {
    uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uint8_t* top = reinterpret_cast<uint8_t*>(frame - 1024);
    uint8_t* bottom = top - kPainted;
    for (volatile uint8_t* p = bottom; p < top; p++)
        *p = kPaint;
    return bottom;
}

// Bytes of the painted area that something wrote.
__attribute__((no_sanitize("address"))) size_t PaintUsed(const uint8_t* bottom) {
    size_t untouched = 0;
    while (untouched < kPainted && bottom[untouched] == kPaint)
        untouched++;
    return kPainted - untouched;
}

TEST(ZTlsStackPeak, HybridHandshakeWithRsa4096Chain) {
    std::string root;
    ASSERT_TRUE(ReadFile(SourceDir() + "/tests/zorva/net/tls/data/peer/rsa4096-root.der", &root));
    TlsPeerOptions options;
    options.group = 0x11EC;
    options.credential = TlsPeerCredential::Rsa4096Chain();
    TlsScriptedPeer peer;
    std::string log;
    ASSERT_TRUE(peer.Start({{TlsPeer::Handshake(options), TlsPeer::Echo(2)}}, &log)) << log;
    NetLoop net;
    bool connected = false;
    size_t used = 0;
    net.Run([&] {
        uint8_t* bottom = PaintBelow();
        {
            ZTlsConnection c(net.Loop());
            c.AddTrustAnchor(reinterpret_cast<const uint8_t*>(root.data()), int32_t(root.size()));
            connected = c.ConnectWithServerName("127.0.0.1", peer.Port(), "localhost", 5000);
            char echo[2];
            if (connected && c.Write("ok", 2) == 2) c.Read(echo, 2, 5000);
        }
        used = PaintUsed(bottom);
    });
    EXPECT_TRUE(connected);
    EXPECT_TRUE(peer.Finish(&log)) << log;
    RecordProperty("stack_bytes", std::to_string(used));
    // Well inside: half of the job stack, and the painted area was not all used.
    EXPECT_LT(used, size_t(128 * 1024));
    EXPECT_GT(used, size_t(0));
}

} // namespace
