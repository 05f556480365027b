// The event loop against libuv: a one-byte ping-pong over loopback TCP,
// the round trip of a task posted to a loop on another thread and back, and
// adding plus cancelling a timer among 10,000 pending ones. Both sides do
// the same socket reads and writes; only the loop machinery differs.
#include "ZBenchLoopback.h"
#include "ZBenchRatio.h"
#include "ZEventLoop.h"
#include "ZPoller.h"

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <uv.h>
#include <vector>

namespace {

// Plain descriptors without a destructor: whoever calls MakeTcpPair closes both. The value -1
// stands for no socket.
struct TcpPair {
    int client = -1, server = -1;
};

// Connected non-blocking TCP sockets on 127.0.0.1, Nagle off.
TcpPair MakeTcpPair() {
    uint16_t port = 0;
    int listener = ZBenchListenLoopback(&port, 1);
    TcpPair p;
    // One thread can connect first and accept afterwards, because the kernel completes the
    // handshake from the listener's backlog. The port was filled in by the listen call, so that
    // has to come first.
    p.client = ZBenchConnectLoopback(port);
    p.server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Closing the listener leaves the accepted connection open.
    close(listener);
    int one = 1;
    for (int fd : {p.client, p.server}) {
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Reads the flags first, so that adding O_NONBLOCK keeps the others. A read without data
        // then fails at once instead of blocking the whole loop.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return p;
}

void Send(int fd) {
    char c = 'p';
    benchmark::DoNotOptimize(write(fd, &c, 1));
}

// End of stream (0) and no data yet (-1) both count as false, so the handlers neither answer nor
// stop the loop without a real byte.
bool Receive(int fd) {
    char c;
    return read(fd, &c, 1) == 1;
}

// --- ping-pong ---------------------------------------------------------

struct OursPingPong {
    ZEventLoop* loop;
    TcpPair fds;
};

void OursEcho(int32_t fd, int32_t, void*) {
    if (Receive(fd)) Send(fd);
}

// Reading the echoed byte ends the Run call of the current iteration.
void OursReply(int32_t fd, int32_t, void* user) {
    if (Receive(fd)) static_cast<OursPingPong*>(user)->loop->Stop();
}

void BM_PingPong_ours(benchmark::State& state) {
    ZEventLoop loop;
    OursPingPong pp{&loop, MakeTcpPair()};
    // Both ends sit in one loop on one thread. An iteration is therefore two wake-ups: the server
    // end becomes readable and echoes, then the client end becomes readable and stops the loop.
    loop.AddWatch(pp.fds.server, kZInterestRead, OursEcho, &pp);
    loop.AddWatch(pp.fds.client, kZInterestRead, OursReply, &pp);
    for (auto _ : state) {
        Send(pp.fds.client);
        loop.Run();
    }
    // The watches go before the descriptors are closed, so the loop does not hold a number that
    // the system may hand out again.
    loop.RemoveWatch(pp.fds.server);
    loop.RemoveWatch(pp.fds.client);
    close(pp.fds.client);
    close(pp.fds.server);
}

// libuv passes no descriptor to the callback, so it is reached through handle->data, which points
// into the benchmark's own TcpPair.
void UvEcho(uv_poll_t* handle, int, int) {
    int fd = *static_cast<int*>(handle->data);
    if (Receive(fd)) Send(fd);
}

void UvReply(uv_poll_t* handle, int, int) {
    int fd = *static_cast<int*>(handle->data);
    if (Receive(fd)) uv_stop(handle->loop);
}

void BM_PingPong_peer(benchmark::State& state) {
    uv_loop_t loop;
    uv_loop_init(&loop);
    TcpPair fds = MakeTcpPair();
    uv_poll_t server, client;
    uv_poll_init(&loop, &server, fds.server);
    uv_poll_init(&loop, &client, fds.client);
    server.data = &fds.server;
    client.data = &fds.client;
    uv_poll_start(&server, UV_READABLE, UvEcho);
    uv_poll_start(&client, UV_READABLE, UvReply);
    for (auto _ : state) {
        Send(fds.client);
        // The two poll handles stay active, so this call would not return by itself; uv_stop in
        // UvReply ends it. The next uv_run starts normally.
        uv_run(&loop, UV_RUN_DEFAULT);
    }
    uv_close(reinterpret_cast<uv_handle_t*>(&server), nullptr);
    uv_close(reinterpret_cast<uv_handle_t*>(&client), nullptr);
    // uv_close just requests closing. This run completes it, and without it uv_loop_close would
    // report the loop as busy. The sockets are closed last, after polling has ended.
    uv_run(&loop, UV_RUN_DEFAULT);
    uv_loop_close(&loop);
    close(fds.client);
    close(fds.server);
}

// --- cross-thread post ----------------------------------------------------

// The far loop answers every task with a task back to the near loop,
// which stops there: one iteration is one round trip between threads.
struct OursPosts {
    ZEventLoop* near;
    ZEventLoop* far;
};

void OursBack(void* user) {
    static_cast<OursPosts*>(user)->near->Stop();
}

// Runs on the far thread and posts the answer with the same user pointer, so OursBack finds the
// near loop through it.
void OursThere(void* user) {
    ZEventLoop::Post(static_cast<OursPosts*>(user)->near, OursBack, user);
}

void OursQuit(void* user) {
    static_cast<ZEventLoop*>(user)->Stop();
}

void BM_PostRoundTrip_ours(benchmark::State& state) {
    ZEventLoop near;
    std::atomic<ZEventLoop*> farLoop{nullptr};
    std::thread far([&] {
        ZEventLoop loop;
        // The far loop lives on its thread's stack, so its address is published from there. That
        // happens before Run, so the first task can be posted before the loop waits and has to be
        // kept until then.
        farLoop = &loop;
        loop.Run();
    });
    while (!farLoop)
        std::this_thread::yield();
    OursPosts posts{&near, farLoop};
    for (auto _ : state) {
        ZEventLoop::Post(posts.far, OursThere, &posts);
        near.Run();
    }
    // The quit task makes the far loop stop itself on its own thread. The join follows before near
    // and posts go out of scope, as the far thread uses both.
    ZEventLoop::Post(posts.far, OursQuit, posts.far);
    far.join();
}

// Shared by the two threads. Each async handle is initialised and closed on the thread that runs
// its loop; uv_async_send is the one call made across threads.
struct UvPosts {
    uv_loop_t nearLoop;
    uv_async_t nearAsync;
    uv_async_t farAsync;
    uv_async_t farQuit;
};

void BM_PostRoundTrip_peer(benchmark::State& state) {
    UvPosts p;
    uv_loop_init(&p.nearLoop);
    uv_async_init(&p.nearLoop, &p.nearAsync, [](uv_async_t* a) { uv_stop(a->loop); });
    std::atomic<bool> ready{false};
    std::thread far([&] {
        uv_loop_t loop;
        uv_loop_init(&loop);
        uv_async_init(&loop, &p.farAsync, [](uv_async_t* a) {
            uv_async_send(&static_cast<UvPosts*>(a->data)->nearAsync);
        });
        // Closes both far handles, itself included. With no handle left, the far uv_run returns
        // without uv_stop.
        uv_async_init(&loop, &p.farQuit, [](uv_async_t* a) {
            UvPosts* posts = static_cast<UvPosts*>(a->data);
            uv_close(reinterpret_cast<uv_handle_t*>(&posts->farAsync), nullptr);
            uv_close(reinterpret_cast<uv_handle_t*>(&posts->farQuit), nullptr);
        });
        p.farAsync.data = p.farQuit.data = &p;
        // Set after the handles and their data pointers are ready, so the near thread cannot send
        // to a half-prepared handle.
        ready = true;
        uv_run(&loop, UV_RUN_DEFAULT);
        uv_loop_close(&loop);
    });
    while (!ready)
        std::this_thread::yield();
    for (auto _ : state) {
        // libuv may merge several sends into one callback. Here a new send waits for the previous
        // answer, so each one gets its own callback.
        uv_async_send(&p.farAsync);
        uv_run(&p.nearLoop, UV_RUN_DEFAULT);
    }
    uv_async_send(&p.farQuit);
    far.join();
    // Closed after the join, since the far thread sends to this handle.
    uv_close(reinterpret_cast<uv_handle_t*>(&p.nearAsync), nullptr);
    uv_run(&p.nearLoop, UV_RUN_DEFAULT);
    uv_loop_close(&p.nearLoop);
}

// --- timers ------------------------------------------------------------------

constexpr int kPendingTimers = 10000;
constexpr uint64_t kBaseDelay = 3600000; // never due during the run

// The fixed seed gives both sides the same delays, from 3,600,000 to 4,199,999. In libuv's
// milliseconds that is one hour to just under seventy minutes.
std::vector<uint32_t> Delays(size_t n) {
    std::mt19937 rng(7);
    std::vector<uint32_t> d(n);
    for (uint32_t& x : d)
        x = uint32_t(kBaseDelay + rng() % 600000);
    return d;
}

void BM_TimerAddCancel_ours(benchmark::State& state) {
    ZEventLoop loop;
    auto noop = [](void*) {};
    std::vector<uint32_t> delays = Delays(kPendingTimers + 4096);
    for (int i = 0; i < kPendingTimers; ++i)
        loop.AddTimer(delays[size_t(i)], noop, nullptr);
    size_t next = 0;
    for (auto _ : state) {
        // The first 10,000 delays belong to the pending timers and the last 4,096 to this probe.
        // The mask wraps the index: next = 4096 uses delays[10000] again. Cancelling at once
        // brings the count back to 10,000.
        uint64_t id = loop.AddTimer(delays[kPendingTimers + (next++ & 4095)], noop, nullptr);
        loop.CancelTimer(id);
    }
}

void BM_TimerAddCancel_peer(benchmark::State& state) {
    uv_loop_t loop;
    uv_loop_init(&loop);
    auto noop = [](uv_timer_t*) {};
    std::vector<uint32_t> delays = Delays(kPendingTimers + 4096);
    // Sized once and not resized, because libuv keeps pointers to the handles while they are
    // active.
    std::vector<uv_timer_t> pending(kPendingTimers);
    for (int i = 0; i < kPendingTimers; ++i) {
        uv_timer_init(&loop, &pending[size_t(i)]);
        uv_timer_start(&pending[size_t(i)], noop, delays[size_t(i)], 0);
    }
    uv_timer_t probe;
    uv_timer_init(&loop, &probe);
    size_t next = 0;
    for (auto _ : state) {
        // The peer restarts one handle that was initialised before the loop, while our side gets a
        // new id from each AddTimer.
        uv_timer_start(&probe, noop, delays[kPendingTimers + (next++ & 4095)], 0);
        uv_timer_stop(&probe);
    }
    for (uv_timer_t& t : pending)
        uv_close(reinterpret_cast<uv_handle_t*>(&t), nullptr);
    uv_close(reinterpret_cast<uv_handle_t*>(&probe), nullptr);
    uv_run(&loop, UV_RUN_DEFAULT);
    uv_loop_close(&loop);
}

} // namespace

BENCHMARK(BM_PingPong_ours)->Name("PingPong/ours");
BENCHMARK(BM_PingPong_peer)->Name("PingPong/peer");
// A round trip between threads is waiting time: measured on the wall clock.
BENCHMARK(BM_PostRoundTrip_ours)->Name("PostRoundTrip/ours")->UseRealTime();
BENCHMARK(BM_PostRoundTrip_peer)->Name("PostRoundTrip/peer")->UseRealTime();
BENCHMARK(BM_TimerAddCancel_ours)->Name("TimerAddCancel10k/ours");
BENCHMARK(BM_TimerAddCancel_peer)->Name("TimerAddCancel10k/peer");

ZBENCH_RATIO_MAIN()
