// The TCP stream against libuv: reading a loopback stream that a writer
// thread keeps full, in 4 and 64 KiB pieces (our Read in a coroutine
// against uv_read_start with buffers of the same size), and connecting to a
// local listener and closing again (ConnectAddress + Close against
// uv_tcp_connect + uv_close). A thread accepts and drains for both sides.
#include "ZBenchCoroutine.h"
#include "ZBenchLoopback.h"
#include "ZBenchRatio.h"
#include "ZEventLoop.h"
#include "ZScheduler.h"
#include "ZTcpStream.h"

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <uv.h>
#include <vector>

namespace {

// Measures reading from and connecting to a loopback listener, once with a ZTcpStream in a
// coroutine and once with a libuv loop. Each benchmark opens its own listener, starts a helper
// thread on it and then runs the client side. The helpers are joined by their destructors, so a
// reading client has to drop its connection before its Writer goes out of scope, or the join would
// wait on a send that does not fail. The read pair keeps one connection for all iterations; the
// connect pair makes a new one each time.
constexpr int64_t kChunk = 8 << 20; // bytes read per iteration

// Accepts one connection and writes into it until it fails.
class Writer {
public:
    explicit Writer(int listener)
        : m_thread([listener] {
              int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
              std::vector<char> data(256 * 1024, 'x');
              // send blocks while the socket buffers are full and fails once the reader's end is
              // closed, which ends the loop. MSG_NOSIGNAL makes that failure an error return
              // instead of a SIGPIPE that would kill the process.
              while (send(fd, data.data(), data.size(), MSG_NOSIGNAL) > 0) {
              }
              close(fd);
          }) {}
    ~Writer() { m_thread.join(); }

private:
    std::thread m_thread;
};

// Accepts connections and closes them until the listener is shut down.
class Acceptor {
public:
    explicit Acceptor(int listener)
        : m_listener(listener), m_thread([this] {
              while (!m_stop) {
                  pollfd p{m_listener, POLLIN, 0};
                  // Waits at most 50 ms at a time so that m_stop is seen soon even when no client
                  // comes; a blocking accept could hang the destructor's join. A timeout (0) and
                  // an error (-1) both go back to the check.
                  if (poll(&p, 1, 50) != 1) continue;
                  int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                  if (fd >= 0) close(fd);
              }
          }) {}
    ~Acceptor() {
        m_stop = true;
        m_thread.join();
    }

private:
    int m_listener;
    std::atomic<bool> m_stop{false};
    // Declared last because members are initialised in this order: the thread reads m_listener and
    // m_stop as soon as it starts.
    std::thread m_thread;
};

// --- reading ----------------------------------------------------------------

void BM_Read_ours(benchmark::State& state) {
    int32_t piece = int32_t(state.range(0));
    uint16_t port = 0;
    int listener = ZBenchListenLoopback(&port);
    Writer writer(listener);
    ZBenchInCoroutine([&](ZEventLoop* loop) {
        ZTcpStream stream(loop);
        ZSocketAddress to;
        ZSocketAddress::Parse(&to, "127.0.0.1", port);
        if (!stream.ConnectAddress(to, 5000)) {
            state.SkipWithError("connect failed");
            return;
        }
        std::vector<char> buffer(static_cast<size_t>(piece));
        for (auto _ : state) {
            int64_t got = 0;
            // A read may return less than a piece, so the loop counts bytes, not calls; full
            // 4096-byte reads take 2048 rounds for the 8 MiB. The last read can pass kChunk by up
            // to piece - 1 bytes, which the throughput leaves out.
            while (got < kChunk) {
                int32_t n = stream.Read(buffer.data(), piece, 0);
                if (n <= 0) {
                    state.SkipWithError("read failed");
                    return;
                }
                got += n;
            }
        }
        state.SetBytesProcessed(state.iterations() * kChunk);
    });
    close(listener);
}

struct UvReader {
    uv_tcp_t tcp;
    uv_connect_t connect;
    std::vector<char> buffer;
    int64_t got = 0;
};

void BM_Read_peer(benchmark::State& state) {
    uint16_t port = 0;
    int listener = ZBenchListenLoopback(&port);
    Writer writer(listener);
    uv_loop_t loop;
    uv_loop_init(&loop);
    UvReader r;
    r.buffer.resize(size_t(state.range(0)));
    uv_tcp_init(&loop, &r.tcp);
    r.tcp.data = &r;
    sockaddr_in to;
    uv_ip4_addr("127.0.0.1", port, &to);
    uv_tcp_connect(&r.connect, &r.tcp, reinterpret_cast<sockaddr*>(&to),
                   [](uv_connect_t* c, int) { uv_stop(c->handle->loop); });
    uv_run(&loop, UV_RUN_DEFAULT);
    auto alloc = [](uv_handle_t* h, size_t, uv_buf_t* buf) {
        auto* reader = static_cast<UvReader*>(h->data);
        *buf = uv_buf_init(reader->buffer.data(), unsigned(reader->buffer.size()));
    };
    // n is 0 when nothing can be read yet, which is no error; below 0 it means end of stream or a
    // failure. Reading is stopped along with the loop, so each iteration has to start it again.
    auto onRead = [](uv_stream_t* s, ssize_t n, const uv_buf_t*) {
        auto* reader = static_cast<UvReader*>(s->data);
        if (n > 0) reader->got += n;
        if (n < 0 || reader->got >= kChunk) {
            uv_read_stop(s);
            uv_stop(s->loop);
        }
    };
    for (auto _ : state) {
        r.got = 0;
        uv_read_start(reinterpret_cast<uv_stream_t*>(&r.tcp), alloc, onRead);
        uv_run(&loop, UV_RUN_DEFAULT);
    }
    state.SetBytesProcessed(state.iterations() * kChunk);
    uv_close(reinterpret_cast<uv_handle_t*>(&r.tcp), nullptr);
    // uv_close only queues the close: the loop must run again to finish it, or uv_loop_close would
    // report the loop busy. Closing the socket also ends the Writer's send loop, which its join
    // depends on.
    uv_run(&loop, UV_RUN_DEFAULT);
    uv_loop_close(&loop);
    close(listener);
}

// --- connect and close ------------------------------------------------------

void BM_ConnectClose_ours(benchmark::State& state) {
    uint16_t port = 0;
    int listener = ZBenchListenLoopback(&port);
    {
        // The inner scope joins the accepting thread before the listener is closed, so it cannot
        // poll a descriptor that is gone or already reused.
        Acceptor acceptor(listener);
        ZBenchInCoroutine([&](ZEventLoop* loop) {
            ZSocketAddress to;
            ZSocketAddress::Parse(&to, "127.0.0.1", port);
            for (auto _ : state) {
                ZTcpStream stream(loop);
                if (!stream.ConnectAddress(to, 5000)) {
                    state.SkipWithError("connect failed");
                    return;
                }
                stream.Close();
            }
        });
    }
    close(listener);
}

void BM_ConnectClose_peer(benchmark::State& state) {
    uint16_t port = 0;
    int listener = ZBenchListenLoopback(&port);
    {
        Acceptor acceptor(listener);
        uv_loop_t loop;
        uv_loop_init(&loop);
        sockaddr_in to;
        uv_ip4_addr("127.0.0.1", port, &to);
        for (auto _ : state) {
            uv_tcp_t tcp;
            uv_connect_t connect;
            uv_tcp_init(&loop, &tcp);
            uv_tcp_connect(&connect, &tcp, reinterpret_cast<sockaddr*>(&to),
                           [](uv_connect_t* c, int) {
                               uv_close(reinterpret_cast<uv_handle_t*>(c->handle), nullptr);
                           });
            // Returns when the loop has no live handles left, that is after the close has
            // finished, so tcp and connect may go out of scope here.
            uv_run(&loop, UV_RUN_DEFAULT);
        }
        uv_loop_close(&loop);
    }
    close(listener);
}

BENCHMARK(BM_Read_ours)->Arg(4096)->Arg(65536)->UseRealTime();
BENCHMARK(BM_Read_peer)->Arg(4096)->Arg(65536)->UseRealTime();
// The connect's own wait is the kernel's and the same for both; on a busy
// machine it swamps the wall clock, so this pair compares CPU time.
BENCHMARK(BM_ConnectClose_ours);
BENCHMARK(BM_ConnectClose_peer);

} // namespace

ZBENCH_RATIO_MAIN_WITH("_ours", "_peer")
