// HTTP/2 over loopback TLS 1.3 against libcurl with its HTTP/2 support, on
// the same nghttpd: 100 small GETs multiplexed on one connection (goal:
// ratio >= 1.0) and one 256 MiB body (goal: ratio >= 0.9). Ours runs the
// 100 requests as 100 coroutines sharing one client; libcurl as 100 easy
// handles in one multi handle that multiplexes them. Both keep their
// connection between iterations and collect each body in a fresh buffer
// grown as it arrives, libcurl's as ours grows (ZBenchGrowingBody). h2load's
// figure for the same 100 requests is printed beside them.
#include "ZEventLoop.h"
#include "ZHttpClient.h"
#include "ZHttpTestServers.h"
#include "ZScheduler.h"

#include "ZBenchGrowingBody.h"
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kStreams = 100;
constexpr long long kBigBytes = 256LL << 20;
constexpr int kSmallBytes = 100;

struct Peer {
    ztest::TestCa ca;
    ztest::TestServer nghttpd;
    bool ready = false;

    Peer() {
        std::string error;
        if (!ztest::MakeTestCa(&ca, &error)) return;
        ztest::ServerSpec spec = ztest::NghttpdSpec(ca, {"-m", "100"});
        spec.files.push_back({"www/small.txt", std::string(kSmallBytes, 's')});
        if (!nghttpd.Start(spec, &error)) {
            fprintf(stderr, "nghttpd: %s\n", error.c_str());
            return;
        }
        std::string big = nghttpd.Path("www/big.bin");
        ready =
            system(("truncate -s " + std::to_string(kBigBytes) + " " + big + " && chmod 644 " + big)
                       .c_str()) == 0;
    }
    ~Peer() { ztest::RemoveTree(ca.dir); }
    std::string Url(const char* path) const {
        return "https://localhost:" + std::to_string(nghttpd.Port()) + path;
    }
};

Peer& Server() {
    static Peer peer;
    return peer;
}

// A client trusting the test CA that speaks HTTP/2 and keeps its connection.
void Configure(ZHttpClient* client) {
    const std::string& pem = Server().ca.caPem;
    client->AddTrustAnchor(ZBytes::FromData(pem.data(), uint32_t(pem.size())));
    client->keepAlive = true;
    client->http2Mode = 1;
}

// Runs `count` coroutines of `body` on the loop until all have returned.
struct Batch {
    ZEventLoop* loop;
    ZScheduler* scheduler;
    void (*body)(void*);
    void* user;
    int running = 0;

    static void Entry(void* arg) {
        auto* b = static_cast<Batch*>(arg);
        b->body(b->user);
        if (--b->running == 0) b->loop->Stop();
    }
    bool Run(int count) {
        running = count;
        for (int i = 0; i < count; i++)
            if (!scheduler->Spawn(Entry, this, 256 * 1024)) return false;
        loop->Run();
        return true;
    }
};

// `count` coroutines each GET the path once per iteration on one client,
// each expecting `size` bytes.
struct GetJob {
    ZHttpClient* client;
    const char* url;
    long long size;
    int failures = 0;
};

void OneGet(void* arg) {
    auto* job = static_cast<GetJob*>(arg);
    ZHttpResponse r;
    if (!job->client->Get(job->url, &r, 120000) || r.body.Size() != job->size) job->failures++;
}

void RunOurs(benchmark::State& state, const char* path, int count, long long size) {
    if (!Server().ready) return state.SkipWithError("no nghttpd");
    std::string url = Server().Url(path);
    ZEventLoop loop;
    ZScheduler scheduler(&loop);
    ZHttpClient client(&loop);
    Configure(&client);
    GetJob job{&client, url.c_str(), size};
    Batch batch{&loop, &scheduler, OneGet, &job};
    for (auto _ : state) {
        if (!batch.Run(count) || job.failures) return state.SkipWithError("request failed");
    }
}

void SmallGets_ours(benchmark::State& state) {
    RunOurs(state, "/small.txt", kStreams, kSmallBytes);
    state.counters["requests/s"] =
        benchmark::Counter(double(kStreams), benchmark::Counter::kIsIterationInvariantRate);
}

CURL* PeerHandle(const std::string& url, ZBenchGrowingBody* sink) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, (Server().ca.dir + "/ca.pem").c_str());
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_3);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ZBenchGrowingBody::CurlWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    return curl;
}

// Runs every easy handle of the multi handle to its end; false on a failure.
// libcurl 7.88 can keep a response it has already read from the socket
// unprocessed while it polls the socket for more (some one iteration in
// fifty: a wait for the whole time-out, 1 s, that made the peer's figure
// bimodal); a short poll ends such a stall, and an answer on the socket
// still ends the poll as soon as it arrives.
bool RunMulti(CURLM* multi) {
    constexpr int kPollMs = 1;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) return false;
        if (running && curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK)
            return false;
    }
    bool ok = true;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE && m->data.result != CURLE_OK) ok = false;
    return ok;
}

void SmallGets_peer(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nghttpd");
    std::string url = Server().Url("/small.txt");
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    std::vector<ZBenchGrowingBody> sinks(kStreams);
    std::vector<CURL*> handles;
    for (int i = 0; i < kStreams; i++)
        handles.push_back(PeerHandle(url, &sinks[i]));
    for (auto _ : state) {
        for (int i = 0; i < kStreams; i++) {
            sinks[i].Reset(); // fresh, as ours
            curl_multi_add_handle(multi, handles[i]);
        }
        bool ok = RunMulti(multi);
        for (CURL* h : handles)
            curl_multi_remove_handle(multi, h);
        for (const ZBenchGrowingBody& s : sinks)
            ok = ok && s.size == size_t(kSmallBytes);
        if (!ok) {
            state.SkipWithError("request failed");
            break;
        }
    }
    for (CURL* h : handles)
        curl_easy_cleanup(h);
    curl_multi_cleanup(multi);
    state.counters["requests/s"] =
        benchmark::Counter(double(kStreams), benchmark::Counter::kIsIterationInvariantRate);
}

void BigBody_ours(benchmark::State& state) {
    RunOurs(state, "/big.bin", 1, kBigBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigBytes);
}

void BigBody_peer(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nghttpd");
    CURL* curl = PeerHandle(Server().Url("/big.bin"), nullptr);
    for (auto _ : state) {
        // A fresh body each time, grown as it arrives, as ours gets.
        ZBenchGrowingBody sink;
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        if (curl_easy_perform(curl) != CURLE_OK || (long long)sink.size != kBigBytes) {
            state.SkipWithError("request failed");
            break;
        }
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigBytes);
}

// h2load's own figure for the same 100 requests on one connection.
void ReportH2load() {
    if (!Server().ready) return;
    std::string command = "h2load -n " + std::to_string(kStreams) + " -c 1 -m " +
                          std::to_string(kStreams) + " " + Server().Url("/small.txt") +
                          " 2>&1 | grep -E '^finished in'";
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p))
            printf("h2load, %d small GETs on one connection: %s", kStreams, line);
        pclose(p);
    }
}

} // namespace

// 100 GETs take some 10-50 ms, the peer's the more unevenly: medians.
BENCHMARK(SmallGets_ours)
    ->Name("http2/ours/100_multiplexed_gets")
    ->UseRealTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(SmallGets_peer)
    ->Name("http2/peer/100_multiplexed_gets")
    ->UseRealTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(BigBody_ours)
    ->Name("http2/ours/256MiB_body")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BigBody_peer)
    ->Name("http2/peer/256MiB_body")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ReportH2load();
    benchmark::Initialize(&argc, argv);
    ZRatioReporter reporter("/ours", "/peer");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
