// Cancelling the coroutine's token at every stage of a TLS connect and of a
// read: each ends at once with its own result and leaves no socket, timer
// or coroutine behind.
#include "ZTlsConnection.h"
#include "ZTlsConnectionSeam.h"

#include "ZCancelScope.h"
#include "ZCancelToken.h"
#include "ZConnectPeer.h"
#include "ZNetTestLoop.h"
#include "ZNetTestPeer.h"
#include "ZResolverSeams.h"
#include "ZResolverService.h"
#include "ZTlsScriptedPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ztest {

namespace {

// A direct connect whose handshake is cancelled before the ServerHello
// goes on to its TLS 1.2 retry, whose new connection the cancelled token
// refuses at entry: the state is 7, with no second connection.
constexpr int32_t kCancelledBeforeServerHello = 7;

constexpr int kCancelAfterMs = 150;

// The cancel comes kCancelAfterMs after the row is armed: at the start of
// its operation, or, for a read, once the connect is done (a loaded machine
// may take longer than that to connect).
std::atomic<bool> gCancelArmed{false};

// Holds every lookup until released: a lookup that never answers.
std::mutex gGateMutex;
std::condition_variable gGate;
bool gGateOpen = false;

ZSocketAddressList* HeldLookup(const char*) {
    std::unique_lock<std::mutex> lock(gGateMutex);
    gGate.wait(lock, [] { return gGateOpen; });
    return nullptr;
}

// The far side of one row: started before the connection, stopped (and its
// descriptors closed) before the descriptors are counted.
struct Far {
    std::unique_ptr<ConnectPeer> proxy;
    std::unique_ptr<TlsScriptedPeer> tls;
    std::unique_ptr<SilentListener> silent;
    uint16_t port = 0;
    void Stop() {
        std::string log;
        if (proxy) proxy->Stop();
        if (tls) tls->Finish(&log, 5000);
        silent.reset();
    }
};

using Operation = std::function<int32_t(ZTlsConnection&, uint16_t)>;

struct CancelRow {
    const char* name;
    std::function<bool(Far*)> start;
    Operation operation; // its result: the state after a connect, or Read's count
    int32_t expected;
    bool armsAfterConnect = false;
};

bool SilentProxy(Far* f) {
    f->proxy = std::make_unique<ConnectPeer>();
    ConnectPeerScript silent;
    bool ok = f->proxy->Start(silent);
    f->port = f->proxy->Port();
    return ok;
}

bool TlsPeer(Far* f, TlsPeerScript script) {
    f->tls = std::make_unique<TlsScriptedPeer>();
    std::string error;
    bool ok = f->tls->Start({std::move(script)}, &error);
    f->port = f->tls->Port();
    return ok;
}

int32_t Connected(ZTlsConnection& c, bool ok) {
    return ok ? 0 : c.ResultState();
}

const CancelRow kRows[] = {
    {"name lookup", [](Far*) { return true; },
     [](ZTlsConnection& c, uint16_t) { return Connected(c, c.Connect("held.example", 993, 0)); },
     6},
    {"TCP connect",
     [](Far* f) {
         f->silent = std::make_unique<SilentListener>();
         f->port = f->silent->port;
         return f->silent->Open() && (f->port = f->silent->port) != 0;
     },
     [](ZTlsConnection& c, uint16_t port) {
         return Connected(c, c.ConnectWithServerName("127.0.0.1", port, "localhost", 0));
     },
     7},
    {"CONNECT exchange", SilentProxy,
     [](ZTlsConnection& c, uint16_t port) {
         return Connected(c,
                          c.ConnectViaHttpProxy("localhost", 993, "127.0.0.1", port, 0, nullptr));
     },
     7},
    {"SOCKS5 exchange", SilentProxy,
     [](ZTlsConnection& c, uint16_t port) {
         return Connected(
             c, c.ConnectViaSocks5("localhost", 993, "127.0.0.1", port, nullptr, nullptr, 0));
     },
     7},
    {"handshake after ServerHello",
     [](Far* f) {
         return TlsPeer(
             f, {[](TlsPeerSession& s) { return s.ReadClientHello(5000) && s.SendServerHello({}); },
                 TlsPeer::Pause(1000)});
     },
     [](ZTlsConnection& c, uint16_t port) {
         return Connected(c, c.ConnectWithServerName("127.0.0.1", port, "localhost", 0));
     },
     35},
    {"handshake before ServerHello",
     [](Far* f) {
         return TlsPeer(
             f, {[](TlsPeerSession& s) { return s.ReadClientHello(5000); }, TlsPeer::Pause(1000)});
     },
     [](ZTlsConnection& c, uint16_t port) {
         return Connected(c, c.ConnectWithServerName("127.0.0.1", port, "localhost", 0));
     },
     kCancelledBeforeServerHello},
    {"read",
     [](Far* f) {
         return TlsPeer(f, {TlsPeer::Handshake(), TlsPeer::Pause(1000)});
     },
     [](ZTlsConnection& c, uint16_t port) {
         c.SetInsecure(true);
         if (!c.ConnectWithServerName("127.0.0.1", port, "localhost", 5000)) return 1;
         gCancelArmed = true;
         char buffer[16];
         return c.Read(buffer, sizeof buffer, 0);
     },
     -3, true},
};

// Lookups are held for the test's length; the worker is stopped after.
struct HeldResolver {
    HeldResolver() { ZResolverSetLookupForTest(HeldLookup); }
    ~HeldResolver() {
        {
            std::lock_guard<std::mutex> lock(gGateMutex);
            gGateOpen = true;
        }
        gGate.notify_all();
        ZResolverService::Shutdown();
        ZResolverSetLookupForTest(nullptr);
    }
};

TEST(ZTlsCancelTest, EndsAtOnceAndLeavesNothing) {
    HeldResolver held;
    for (const CancelRow& row : kRows) {
        SCOPED_TRACE(row.name);
        int fdsBefore = OpenFdCount();
        int32_t result = 1;
        int64_t sinceCancel = -1;
        uint32_t timersLeft = 1;
        bool streamLeft = true;
        {
            Far far;
            ASSERT_TRUE(row.start(&far));
            ZCancelToken* token = nullptr;
            ZCancelToken::Create(&token);
            std::atomic<int64_t> cancelledAt{0};
            gCancelArmed = !row.armsAfterConnect;
            std::thread canceller([&] {
                for (int i = 0; i < 20000 && !gCancelArmed; i++)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(kCancelAfterMs));
                cancelledAt = NowMs();
                ZCancelToken::Cancel(token);
            });
            {
                NetLoop net;
                net.Run([&] {
                    ZCancelScope scope(token);
                    ZTlsConnection c(net.Loop());
                    result = row.operation(c, far.port);
                    sinceCancel = NowMs() - cancelledAt.load();
                    c.Close();
                    streamLeft = ZTlsConnectionSeam::HasStream(&c);
                });
                timersLeft = net.Loop()->PendingTimers();
            }
            canceller.join();
            ZCancelToken::Release(token);
            far.Stop();
        }
        EXPECT_EQ(result, row.expected);
        EXPECT_GE(sinceCancel, 0);
        EXPECT_LT(sinceCancel, 1000);
        EXPECT_FALSE(streamLeft);
        EXPECT_EQ(timersLeft, 0u);
        EXPECT_EQ(OpenFdCount(), fdsBefore);
    }
}

} // namespace

} // namespace ztest
