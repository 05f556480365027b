// A coroutine resumed by stream code may destroy the stream: from a read
// completion, a drained write queue, a connect completion, Close waking a
// writer, and the close callback. The stream code must return without
// touching the freed stream (ASan watches).
#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <thread>

#include "ZNetStreamFixture.h"
#include "ZNetTestLoop.h"
#include "ZNetTestPeer.h"
#include "ZTcpStream.h"

namespace {

class ZTcpStreamDestroyTest : public ztest::StreamFixture {
protected:
    ZTcpStream* Connected() {
        auto* stream = new ZTcpStream(loop_.Loop());
        EXPECT_TRUE(ConnectStream(stream));
        return stream;
    }
};

TEST_F(ZTcpStreamDestroyTest, InsideTheReadCompletion) {
    loop_.Run([&] {
        ZTcpStream* stream = Connected();
        ASSERT_TRUE(ztest::SendAllFd(peer_, "data"));
        char buffer[8];
        EXPECT_EQ(stream->Read(buffer, sizeof buffer, 2000), 4);
        delete stream; // still inside the readable event
        ztest::SleepOnLoop(loop_.Loop(), 20);
    });
}

TEST_F(ZTcpStreamDestroyTest, InsideTheConnectCompletion) {
    loop_.Run([&] {
        auto* stream = new ZTcpStream(loop_.Loop());
        ZSocketAddress to;
        ZSocketAddress::Parse(&to, "127.0.0.1", port_);
        EXPECT_TRUE(stream->ConnectAddress(to, 2000));
        delete stream; // inside the writable event that completed the connect
        ztest::SleepOnLoop(loop_.Loop(), 20);
    });
}

TEST_F(ZTcpStreamDestroyTest, InsideTheFlushThatDrainedAWrite) {
    loop_.Run([&] {
        ZTcpStream* stream = Connected();
        int small = 16384;
        setsockopt(stream->Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        std::string big(4 << 20, 'q');
        std::thread drain([this, &big] { ztest::ReceiveFd(peer_, big.size(), 10000); });
        EXPECT_EQ(stream->Write(big.data(), int32_t(big.size())), int32_t(big.size()));
        delete stream; // the flush inside the writable event woke us
        drain.join();
        ztest::SleepOnLoop(loop_.Loop(), 20);
    });
}

TEST_F(ZTcpStreamDestroyTest, WhenCloseWakesAWriterAndInTheCloseCallback) {
    ZTcpStream* stream = nullptr;
    int32_t written = 0;
    int closes = 0;
    loop_.RunAll({[&] {
                      stream = Connected();
                      std::string big(16 << 20, 'w');
                      written = stream->Write(big.data(), int32_t(big.size()));
                      delete stream; // inside Close, which woke this writer
                      stream = nullptr;
                  },
                  [&] {
                      ztest::SleepOnLoop(loop_.Loop(), 300);
                      ASSERT_NE(stream, nullptr);
                      stream->Close();
                  }});
    EXPECT_EQ(written, kZNetErrNotConnected);
    // The owner's close callback frees the stream while a Read waits.
    loop_.Run([&] {
        ZTcpStream* s = Connected();
        s->SetCloseCallback(
            [](ZTcpStream* closing, void* user) {
                ++*static_cast<int*>(user);
                delete closing;
            },
            &closes);
        std::thread closer([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shutdown(peer_, SHUT_WR);
        });
        char buffer[8];
        EXPECT_EQ(s->Read(buffer, sizeof buffer, 2000), 0);
        closer.join();
    });
    EXPECT_EQ(closes, 1);
}

} // namespace
