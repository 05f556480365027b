// A test with a listener on 127.0.0.1 that streams connect to; the
// accepted side is the test's own plain socket.
#pragma once

#include <gtest/gtest.h>

#include "ZNetTestLoop.h"
#include "ZNetTestPeer.h"
#include "ZTcpStream.h"

namespace ztest {

class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override {
        listener_ = ListenLoopback(4, &port_);
        ASSERT_GE(listener_, 0);
    }
    void TearDown() override {
        CloseQuietly(peer_);
        CloseQuietly(listener_);
    }
    // Inside a coroutine: connects the stream and accepts its peer.
    bool ConnectStream(ZTcpStream* stream) {
        ZSocketAddress to;
        ZSocketAddress::Parse(&to, "127.0.0.1", port_);
        if (!stream->ConnectAddress(to, 2000)) return false;
        CloseQuietly(peer_);
        peer_ = AcceptWithin(listener_, 2000);
        return peer_ >= 0;
    }

    NetLoop loop_;
    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

} // namespace ztest
