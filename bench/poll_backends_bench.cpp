// The two poll backends side by side: one socket made ready and waited for
// among 10, 1,000 and 10,000 idle ones. Reported as poll(2) time / epoll
// time, so above 1 means epoll is faster.
#include "ZBenchRatio.h"
#include "ZPoller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Lifts the soft limit to the hard one, which needs no privilege: 10,000 idle sockets can exceed a
// usual soft limit. If the hard limit is too low as well, socket() fails below and the run is
// skipped.
void RaiseDescriptorLimit() {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
}

void ReadyAmongIdle(benchmark::State& state, ZPoller::Backend backend) {
    RaiseDescriptorLimit();
    ZPoller* poller = ZPoller::CreateWith(backend);
    std::vector<int> idle;
    for (int64_t i = 0; i < state.range(0); ++i) {
        // An unbound UDP socket stays unreadable, so it adds to the watched set without ending the
        // wait.
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            state.SkipWithError("out of descriptors");
            break;
        }
        idle.push_back(fd);
        ZPoller::Add(poller, fd, kZInterestRead, &idle);
    }
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair);
    int tag = 0;
    ZPoller::Add(poller, pair[0], kZInterestRead, &tag);
    ZPollEvent events[64];
    char c = 'x';
    for (auto _ : state) {
        // One byte makes pair[0] readable, and reading it back leaves the socket idle for the next
        // pass. The write and read are timed too, equally for both backends.
        benchmark::DoNotOptimize(write(pair[1], &c, 1));
        benchmark::DoNotOptimize(ZPoller::Wait(poller, events, 64, -1));
        benchmark::DoNotOptimize(read(pair[0], &c, 1));
    }
    // The poller goes before the descriptors it watches are closed.
    ZPoller::Destroy(poller);
    for (int fd : idle)
        close(fd);
    close(pair[0]);
    close(pair[1]);
}

void BM_Epoll(benchmark::State& state) {
    ReadyAmongIdle(state, ZPoller::kBackendEpollOnly);
}

void BM_Poll(benchmark::State& state) {
    ReadyAmongIdle(state, ZPoller::kBackendList);
}

} // namespace

BENCHMARK(BM_Epoll)->Name("OneReadyAmongIdle/epoll")->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Poll)->Name("OneReadyAmongIdle/poll")->Arg(10)->Arg(1000)->Arg(10000);

ZBENCH_RATIO_MAIN_WITH("/epoll", "/poll")
