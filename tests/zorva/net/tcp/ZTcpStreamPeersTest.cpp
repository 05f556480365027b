// The stream against socat: an echo, a slow reader taking 1 MiB, and a
// peer that floods while nobody reads.
#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>

#include "ZNetResultCode.h"
#include "ZNetTestLoop.h"
#include "ZNetTestServers.h"
#include "ZSha256.h"
#include "ZTcpStream.h"
#include "ZTestStallServer.h"
#include "ZTestSupport.h"

namespace {

class ZTcpStreamPeersTest : public ::testing::Test {
protected:
    void Start(const ztest::ServerSpec& spec) {
        std::string error;
        ASSERT_TRUE(server_.Start(spec, &error)) << error;
    }
    uint16_t Port() { return uint16_t(server_.Port()); }

    ztest::TestServer server_;
    ztest::NetLoop loop_;
};

// Reads until `count` bytes or the stream ends.
std::string ReadUpTo(ZTcpStream* stream, size_t count, uint32_t timeoutMs = 5000) {
    std::string out;
    char buffer[65536];
    while (out.size() < count) {
        int32_t n =
            stream->Read(buffer, int32_t(std::min(sizeof buffer, count - out.size())), timeoutMs);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

TEST_F(ZTcpStreamPeersTest, EchoesThroughSocat) {
    Start(ztest::SocatEchoSpec());
    loop_.Run([&] {
        ZTcpStream stream(loop_.Loop());
        ASSERT_TRUE(stream.Connect("127.0.0.1", Port(), 5000));
        EXPECT_EQ(stream.ResultCode(), kZNetResultOk);
        std::string message;
        for (int i = 0; i < 5000; ++i)
            message += "line " + std::to_string(i) + "\r\n";
        EXPECT_EQ(stream.Write(message.data(), int32_t(message.size())), int32_t(message.size()));
        EXPECT_EQ(ReadUpTo(&stream, message.size()), message);
    });
}

TEST_F(ZTcpStreamPeersTest, OneMebibyteToASlowReader) {
    // The peer takes 16 KiB at a time with pauses, then answers the digest.
    Start(ztest::SocatSpec("slow",
                           "'for i in $(seq 64); do dd bs=16384 count=1 iflag=fullblock "
                           "status=none; sleep 0.02; done | sha256sum'",
                           ",rcvbuf=8192"));
    std::string data(1 << 20, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 5);
    uint8_t digest[32];
    ZSha256::Hash(data.data(), int32_t(data.size()), digest);
    loop_.Run([&] {
        ZTcpStream stream(loop_.Loop());
        ASSERT_TRUE(stream.Connect("127.0.0.1", Port(), 5000));
        // Small kernel buffers, so that most of the mebibyte waits in the queue.
        int small = 16384;
        setsockopt(stream.Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        int64_t start = ztest::NowMs();
        EXPECT_EQ(stream.Write(data.data(), int32_t(data.size())), 1 << 20);
        EXPECT_GT(ztest::NowMs() - start, 500); // it really waited for the reader
        EXPECT_EQ(stream.QueuedBytes(), 0);
        EXPECT_EQ(ReadUpTo(&stream, 64).substr(0, 64), ztest::ToHex(digest, 32));
    });
}

// A peer that accepts and never reads: the write gives up by its time-out
// (not before), and the stream, which may have sent part of it, is closed.
// A write to a peer that reads is not cut by a time-out it stays within.
TEST_F(ZTcpStreamPeersTest, AWriteToAPeerThatNeverReadsEndsByItsTimeOut) {
    Start(ztest::StallServerSpec("stall"));
    std::string data(8 << 20, 'w');
    constexpr uint32_t kStallTimeoutMs = 800;
    loop_.Run(
        [&] {
            ZTcpStream stream(loop_.Loop());
            ASSERT_TRUE(stream.Connect("127.0.0.1", Port(), 5000));
            int64_t start = ztest::NowMs();
            EXPECT_EQ(stream.Write(data.data(), int32_t(data.size()), kStallTimeoutMs),
                      kZNetErrTimedOut);
            ztest::ExpectEndedByTimeOut(ztest::NowMs() - start, kStallTimeoutMs, 300);
            EXPECT_TRUE(stream.IsClosed());
            EXPECT_EQ(stream.LastError(), kZNetErrTimedOut);
            EXPECT_EQ(stream.QueuedBytes(), 0);
            EXPECT_EQ(stream.Write("x", 1, kStallTimeoutMs), kZNetErrTimedOut);
        },
        10000);
    server_.Stop();
    Start(ztest::SocatEchoSpec());
    loop_.Run([&] {
        ZTcpStream stream(loop_.Loop());
        ASSERT_TRUE(stream.Connect("127.0.0.1", Port(), 5000));
        EXPECT_EQ(stream.Write(data.data(), 1 << 20, 5000), 1 << 20);
        EXPECT_EQ(ReadUpTo(&stream, 1 << 20), data.substr(0, 1 << 20));
        EXPECT_FALSE(stream.IsClosed());
    });
}

TEST_F(ZTcpStreamPeersTest, AFloodingPeerIsCutAtTheReadCap) {
    ztest::ServerSpec spec;
    spec.name = "flood";
    spec.argv = {"socat", "-u", "OPEN:/dev/zero",
                 "TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr,fork"};
    spec.runAsUser = "nobody";
    Start(spec);
    loop_.Run([&] {
        ZTcpStream stream(loop_.Loop());
        ASSERT_TRUE(stream.Connect("127.0.0.1", Port(), 5000));
        for (int i = 0; i < 100 && !stream.IsClosed(); ++i)
            ztest::SleepOnLoop(loop_.Loop(), 100); // the reader waits on a timer
        ASSERT_TRUE(stream.IsClosed());
        EXPECT_EQ(stream.LastError(), kZNetErrNoMemory);
        int32_t held = stream.UnreadBytes();
        EXPECT_GT(held, ZTcpStream::kMaxUnread - ZTcpStream::kEventReadSize);
        EXPECT_LE(held, ZTcpStream::kMaxUnread);
        std::string all = ReadUpTo(&stream, size_t(held) + 1);
        EXPECT_EQ(all.size(), size_t(held)); // everything it held is delivered
        EXPECT_EQ(all.find_first_not_of('\0'), std::string::npos);
        char buffer[4];
        EXPECT_EQ(stream.Read(buffer, 4, 1000), kZNetErrNoMemory);
    });
}

} // namespace
