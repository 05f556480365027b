// Reading and writing against a peer the test drives itself: buffered
// reads, time-outs that leave the stream open, end of stream, the read
// low-water mark, Close while a Write waits, cancellation, and the
// preferred family.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "ZCancelScope.h"
#include "ZCancelToken.h"
#include "ZNetResultCode.h"
#include "ZNetStreamFixture.h"
#include "ZNetTestLoop.h"
#include "ZNetTestPeer.h"
#include "ZTcpStream.h"

namespace {

// Runs a ZTcpStream on the test loop against peer_, a plain socket that the test writes to,
// half-closes or resets by hand. Stream calls that wait run in a coroutine started through loop_,
// while helper threads or a second coroutine act on the peer, the token or the stream during the
// wait. Results are compared with exact byte counts or kZNetErr codes, and IsClosed shows which
// outcomes ended the stream and which left it usable.
class ZTcpStreamTest : public ztest::StreamFixture {};

TEST_F(ZTcpStreamTest, BufferedReadsTimeOutAndEndOfStream) {
    loop_.Run([&] {
        ZTcpStream stream(loop_.Loop());
        ASSERT_TRUE(ConnectStream(&stream));
        EXPECT_EQ(stream.ResultCode(), kZNetResultOk);
        ASSERT_TRUE(ztest::SendAllFd(peer_, std::string(100, 'a')));
        ztest::SleepOnLoop(loop_.Loop(), 100); // arrives while nobody reads
        EXPECT_EQ(stream.UnreadBytes(), 100);
        char buffer[40];
        // Read returns what is there instead of waiting for a full buffer, so 100 buffered bytes
        // come out as 40, 40 and 20, even with a time-out of 0.
        EXPECT_EQ(stream.Read(buffer, 40, 0), 40);
        EXPECT_EQ(stream.Read(buffer, 40, 0), 40);
        EXPECT_EQ(stream.Read(buffer, 40, 0), 20);
        int64_t start = ztest::NowMs();
        EXPECT_EQ(stream.Read(buffer, 40, 300), kZNetErrTimedOut);
        // The bound is 10 ms under the time-out, so clock rounding does not fail the test.
        EXPECT_GE(ztest::NowMs() - start, 290);
        EXPECT_FALSE(stream.IsClosed());
        // The Read below holds up this coroutine, so another thread has to send. Its 50 ms delay
        // lets that Read start waiting on an empty buffer first.
        std::thread late([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ztest::SendAllFd(peer_, "0123456789");
            shutdown(peer_, SHUT_WR);
        });
        EXPECT_EQ(stream.Read(buffer, 40, 2000), 10);
        EXPECT_EQ(std::string(buffer, 10), "0123456789");
        EXPECT_EQ(stream.Read(buffer, 40, 2000), 0);
        EXPECT_TRUE(stream.IsClosed());
        // End of stream repeats: a further Read gives 0 again, not an error, although the stream
        // already counts as closed.
        EXPECT_EQ(stream.Read(buffer, 40, 2000), 0);
        late.join();
    });
}

// With a mark, a waiting read is woken once that many bytes are there and
// takes them at once. Less than the mark still gets through after the
// hold, a read with nothing to take still runs its whole time-out, and the
// end of the stream wakes a read below the mark.
TEST_F(ZTcpStreamTest, LowWaterMarkGathersBytesAndGivesWayAfterItsHold) {
    loop_.Run([&] {
        ZTcpStream stream(loop_.Loop());
        ASSERT_TRUE(ConnectStream(&stream));
        std::vector<char> buffer(16384);
        // The hold of 10000 ms outlasts the Read's 5000 ms, so the first 100 bytes cannot get
        // through by the hold running out. Only reaching 8192 bytes can end the wait with data.
        stream.SetReadLowWater(8192, 10000);
        std::thread sender([this] {
            ztest::SendAllFd(peer_, std::string(100, 'a'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ztest::SendAllFd(peer_, std::string(9000, 'b'));
        });
        int32_t n = stream.Read(buffer.data(), int32_t(buffer.size()), 5000);
        sender.join();
        EXPECT_GE(n, 8192) << "woken before the mark";
        // A mark of 1 ends the gathering, and the loop fetches what the first Read left. If that
        // returned 8292, one more Read of 808 makes 9100; an end or error stops the loop and the
        // total shows it.
        stream.SetReadLowWater(1, 0);
        for (int32_t more = 1; n > 0 && n < 9100 && more > 0; n += more)
            more = stream.Read(buffer.data(), int32_t(buffer.size()), 2000);
        EXPECT_EQ(n, 9100);

        // Three bytes never reach this mark, so they come out when the 50 ms hold ends, long
        // before the 2000 ms time-out.
        stream.SetReadLowWater(65536, 50);
        ASSERT_TRUE(ztest::SendAllFd(peer_, "abc"));
        EXPECT_EQ(stream.Read(buffer.data(), int32_t(buffer.size()), 2000), 3);
        int64_t start = ztest::NowMs();
        EXPECT_EQ(stream.Read(buffer.data(), int32_t(buffer.size()), 300), kZNetErrTimedOut);
        EXPECT_GE(ztest::NowMs() - start, 290);

        // Here the hold is longer than the Read's time-out, so the four bytes can only arrive
        // because the peer's shutdown wakes the Read.
        stream.SetReadLowWater(65536, 10000);
        ASSERT_TRUE(ztest::SendAllFd(peer_, "tail"));
        shutdown(peer_, SHUT_WR);
        EXPECT_EQ(stream.Read(buffer.data(), int32_t(buffer.size()), 2000), 4);
        EXPECT_EQ(stream.Read(buffer.data(), int32_t(buffer.size()), 2000), 0);
    });
}

TEST_F(ZTcpStreamTest, ArgumentsAndClosedStreams) {
    ZTcpStream idle(loop_.Loop());
    char buffer[4];
    EXPECT_EQ(idle.Read(buffer, 4, 0), kZNetErrInvalidArgument); // outside a coroutine
    EXPECT_EQ(idle.Write("x", 1), kZNetErrInvalidArgument);
    EXPECT_EQ(idle.Send("x", 1), kZNetErrOther);
    loop_.Run([&] {
        EXPECT_EQ(idle.Read(buffer, 4, 10), kZNetErrNotConnected); // never connected
        // Bad arguments are reported ahead of the missing connection: the same stream gave
        // kZNetErrNotConnected for a valid buffer.
        EXPECT_EQ(idle.Read(nullptr, 4, 0), kZNetErrInvalidArgument);
        EXPECT_EQ(idle.Read(buffer, 0, 0), kZNetErrInvalidArgument);
        ZTcpStream stream(loop_.Loop());
        ASSERT_TRUE(ConnectStream(&stream));
        // An empty Send is a no-op that returns 0, while Write refuses the same length.
        EXPECT_EQ(stream.Send("abc", 0), 0);
        EXPECT_EQ(stream.Send(nullptr, 3), kZNetErrOther);
        EXPECT_EQ(stream.Write("abc", 0), kZNetErrInvalidArgument);
        EXPECT_TRUE(stream.SetNoDelay(true));
        stream.Close();
        EXPECT_FALSE(stream.SetNoDelay(true));
        // After a local Close the calls differ in their codes: Write says not connected, Send and
        // Read give the general kZNetErrOther.
        EXPECT_EQ(stream.Write("abc", 3), kZNetErrNotConnected);
        EXPECT_EQ(stream.Send("abc", 3), kZNetErrOther);
        EXPECT_EQ(stream.Read(buffer, 4, 0), kZNetErrOther);
        // A closed stream is never reopened.
        ZSocketAddress to;
        ZSocketAddress::Parse(&to, "127.0.0.1", port_);
        EXPECT_FALSE(stream.ConnectAddress(to, 1000));
        EXPECT_EQ(stream.ResultCode(), kZNetResultCouldNotConnect);
    });
}

TEST_F(ZTcpStreamTest, CloseWhileAWriteWaits) {
    ZTcpStream* stream = nullptr;
    int32_t written = 0;
    loop_.RunAll({[&] {
                      ZTcpStream own(loop_.Loop());
                      stream = &own;
                      ASSERT_TRUE(ConnectStream(&own));
                      std::string big(16 << 20, 'w'); // more than the socket takes
                      written = own.Write(big.data(), int32_t(big.size()));
                      // Cleared once Write returns, so the other coroutine's null check proves
                      // that the Write is still waiting, and that `own` is still alive, when it
                      // calls Close.
                      stream = nullptr;
                  },
                  [&] {
                      ztest::SleepOnLoop(loop_.Loop(), 300);
                      ASSERT_NE(stream, nullptr);
                      EXPECT_GT(stream->QueuedBytes(), 0);
                      stream->Close();
                  }});
    // The waiting Write reports the close, not the number of bytes the socket had taken by then.
    EXPECT_EQ(written, kZNetErrNotConnected);
}

TEST_F(ZTcpStreamTest, CancelledReadReturnsPromptlyAndTheStreamStaysUsable) {
    ZCancelToken* token = nullptr;
    ZCancelToken::Create(&token);
    loop_.Run([&] {
        ZTcpStream stream(loop_.Loop());
        ASSERT_TRUE(ConnectStream(&stream));
        std::thread canceller([token] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ZCancelToken::Cancel(token);
        });
        char buffer[16];
        int64_t start = ztest::NowMs();
        {
            // The scope covers only this block. After it the same coroutine reads and writes
            // again, although the token stays cancelled.
            ZCancelScope scope(token);
            EXPECT_EQ(stream.Read(buffer, sizeof buffer, 5000), kZNetErrCancelled);
            EXPECT_EQ(stream.Write("x", 1), kZNetErrCancelled);
        }
        // The limit lies between the cancel at 100 ms and the Read's own 5000 ms, so it tells a
        // cancelled wait from one that ran out.
        EXPECT_LT(ztest::NowMs() - start, 2000);
        canceller.join();
        EXPECT_FALSE(stream.IsClosed());
        ASSERT_TRUE(ztest::SendAllFd(peer_, "after"));
        EXPECT_EQ(stream.Read(buffer, sizeof buffer, 2000), 5);
        EXPECT_EQ(stream.Write("back", 4), 4);
        // Had the cancelled Write sent its "x", the peer would read "xbac" here.
        EXPECT_EQ(ztest::ReceiveFd(peer_, 4, 2000), "back");
    });
    ZCancelToken::Release(token);
}

// The peer closes with linger 0. (socat's linger=0 does not reach the
// accepted socket on every kernel, so the test resets the connection itself.)
TEST_F(ZTcpStreamTest, ResetGivesMinusFiveAndSendsRaiseNoSignal) {
    // SIGPIPE blocked at its default action: a send without MSG_NOSIGNAL
    // would leave it pending.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    struct sigaction dfl {
    }, saved{};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &saved);
    loop_.Run([&] {
        // In round 0 a waiting Read learns of the reset through the loop; in round 1 the sends run
        // into it first.
        for (int round = 0; round < 2; ++round) {
            ZTcpStream stream(loop_.Loop());
            ASSERT_TRUE(ConnectStream(&stream));
            EXPECT_EQ(stream.Write("hello", 5), 5);
            EXPECT_EQ(ztest::ReceiveFd(peer_, 5, 2000), "hello");
            ztest::CloseWithReset(peer_);
            // CloseWithReset has used up the descriptor, and the system may give its number to
            // another socket.
            peer_ = -1;
            if (round == 0) {
                char buffer[16];
                EXPECT_EQ(stream.Read(buffer, sizeof buffer, 5000), kZNetErrReset);
                EXPECT_TRUE(stream.IsClosed());
                // The reset is remembered: a later Write gives the same code.
                EXPECT_EQ(stream.Write("again", 5), kZNetErrReset);
            } else {
                // The loop has not seen the reset: the sends meet it.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                int32_t result = 0;
                for (int i = 0; i < 3 && result >= 0; ++i)
                    result = stream.Send("again", 5);
                EXPECT_EQ(result, kZNetErrOther);
                EXPECT_TRUE(stream.IsClosed());
                // The system may report the reset itself or a broken pipe, so both pass. Send
                // returns only the general code, and LastError keeps the cause.
                EXPECT_TRUE(stream.LastError() == kZNetErrReset ||
                            stream.LastError() == kZNetErrBrokenPipe)
                    << stream.LastError();
            }
        }
    });
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    timespec zero{0, 0};
    // Takes a pending SIGPIPE off the queue without waiting. Otherwise, after a failed check,
    // unblocking the signal below could end the whole test process.
    sigtimedwait(&block, nullptr, &zero);
    sigaction(SIGPIPE, &saved, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST_F(ZTcpStreamTest, DefaultFamilyOfTheThreadShapesNewStreams) {
    int32_t previous = ZTcpStream::SetDefaultAddressFamily(6);
    // The stream takes the thread's default when it is built, so restoring the old value on the
    // next line leaves it at 6.
    ZTcpStream sixOnly(loop_.Loop());
    EXPECT_EQ(ZTcpStream::SetDefaultAddressFamily(previous), 6);
    EXPECT_EQ(sixOnly.PreferredFamily(), 6);
    loop_.Run([&] {
        ZSocketAddress to;
        ZSocketAddress::Parse(&to, "127.0.0.1", port_);
        EXPECT_FALSE(sixOnly.ConnectAddress(to, 1000));
        EXPECT_EQ(sixOnly.ResultCode(), kZNetResultCouldNotConnect);
        // The same IPv4 target fails at another stage here: given as a host it finds no address of
        // family 6, so the result is not resolved instead of could not connect.
        EXPECT_FALSE(sixOnly.Connect("127.0.0.1", port_, 1000));
        EXPECT_EQ(sixOnly.ResultCode(), kZNetResultNotResolved);
    });
}

} // namespace
