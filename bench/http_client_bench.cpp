// The HTTP client over TLS 1.3 against libcurl (OpenSSL) on the same nginx:
// 1,000 small keep-alive GETs (goal: ratio >= 1.0) and one 256 MiB body
// (goal: ratio >= 0.9). Both sides trust the same test CA and collect the
// bodies in memory, in buffers grown alike (ZBenchGrowingBody). Wall-clock
// times: the work is network round trips.
#include "ZBenchCoroutine.h"
#include "ZEventLoop.h"
#include "ZHttpClient.h"
#include "ZHttpTestServers.h"

#include "ZBenchGrowingBody.h"
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <string>

namespace {

// The checks after each transfer compare body sizes with fixed numbers: 100 bytes for the small
// file and kBigBytes, 256 x 1,048,576 = 268,435,456, for the big one. A change to what Peer writes
// must change these too.
constexpr int kSmallGets = 1000;
constexpr long long kBigBytes = 256LL << 20;

// Sets up in order: the CA first, because the nginx spec takes it, then the server, then the big
// file. ready turns true after the last step alone, so an early return leaves it false and each
// benchmark skips itself with an error.
struct Peer {
    ztest::TestCa ca;
    ztest::TestServer nginx;
    bool ready = false;

    Peer() {
        std::string error;
        ztest::ServerSpec spec;
        if (!ztest::MakeTestCa(&ca, &error)) return;
        spec = ztest::NginxSpec(1, &ca);
        spec.files.push_back({"www/small.txt", std::string(100, 's')});
        if (!nginx.Start(spec, &error)) {
            fprintf(stderr, "nginx: %s\n", error.c_str());
            return;
        }
        // truncate extends the file with zero bytes on disk, so the 256 MiB never pass through
        // spec.files in memory. The two commands are joined by &&, so an exit status of 0 means
        // that both worked.
        std::string big = nginx.Path("www/big.bin");
        ready =
            system(("truncate -s " + std::to_string(kBigBytes) + " " + big + " && chmod 644 " + big)
                       .c_str()) == 0;
    }
    // Runs after a failed setup as well. The destructor body comes before those of the members, so
    // the CA folder goes before nginx is destroyed.
    ~Peer() { ztest::RemoveTree(ca.dir); }
    std::string Url(const char* path) const {
        return "https://localhost:" + std::to_string(nginx.Port()) + path;
    }
};

// The server starts on the first call and is shared by the benchmarks until the process exits.
// Each of them calls this before its timing loop, which keeps the start-up out of the figures.
Peer& Server() {
    static Peer peer;
    return peer;
}

// A client on the coroutine's loop, trusting the test CA, keeping its
// connection between requests.
void TrustingClient(ZHttpClient* client) {
    const std::string& pem = Server().ca.caPem;
    client->AddTrustAnchor(ZBytes::FromData(pem.data(), uint32_t(pem.size())));
    client->keepAlive = true;
}

// libcurl stores the sink pointer as it is, so the sink must outlive every transfer on the handle.
// The caller still has to set the URL, and frees the handle with curl_easy_cleanup.
CURL* PeerHandle(ZBenchGrowingBody* sink) {
    CURL* curl = curl_easy_init();
    // libcurl copies string options, so the temporary path may die at the end of this statement.
    curl_easy_setopt(curl, CURLOPT_CAINFO, (Server().ca.dir + "/ca.pem").c_str());
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_3);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ZBenchGrowingBody::CurlWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    return curl;
}

void SmallGets_ours(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nginx");
    std::string url = Server().Url("/small.txt");
    ZBenchInCoroutine([&](ZEventLoop* loop) {
        // Made once outside the timing loop, so one connection can serve the GETs of all
        // iterations.
        ZHttpClient client(loop);
        TrustingClient(&client);
        ZHttpResponse r;
        for (auto _ : state)
            for (int i = 0; i < kSmallGets; i++)
                if (!client.Get(url.c_str(), &r, 10000) || r.body.Size() != 100)
                    return state.SkipWithError("request failed");
    });
    // The library multiplies this by the iterations and divides by the elapsed time: 5 iterations
    // of 1,000 GETs in 2 s show as 2,500 requests/s.
    state.counters["requests/s"] =
        benchmark::Counter(double(kSmallGets), benchmark::Counter::kIsIterationInvariantRate);
}

void SmallGets_peer(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nginx");
    ZBenchGrowingBody sink;
    // An easy handle keeps its connections for reuse, so using one handle throughout is the
    // counterpart of keepAlive on our side.
    CURL* curl = PeerHandle(&sink);
    std::string url = Server().Url("/small.txt");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    for (auto _ : state) {
        for (int i = 0; i < kSmallGets; i++) {
            sink.Reset();
            // Without CURLOPT_FAILONERROR an HTTP error page still counts as CURLE_OK; the size
            // check catches one that isn't 100 bytes long.
            if (curl_easy_perform(curl) != CURLE_OK || sink.size != 100) {
                state.SkipWithError("request failed");
                break;
            }
        }
    }
    curl_easy_cleanup(curl);
    state.counters["requests/s"] =
        benchmark::Counter(double(kSmallGets), benchmark::Counter::kIsIterationInvariantRate);
}

void BigBody_ours(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nginx");
    std::string url = Server().Url("/big.bin");
    ZBenchInCoroutine([&](ZEventLoop* loop) {
        ZHttpClient client(loop);
        TrustingClient(&client);
        for (auto _ : state) {
            // A new response each time, so the body buffer has to grow from nothing again.
            ZHttpResponse r;
            if (!client.Get(url.c_str(), &r, 120000) || r.body.Size() != kBigBytes)
                return state.SkipWithError("request failed");
        }
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigBytes);
}

void BigBody_peer(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nginx");
    std::string url = Server().Url("/big.bin");
    for (auto _ : state) {
        // Declared before the handle that points to it and still alive when that handle is cleaned
        // up below.
        ZBenchGrowingBody sink;
        CURL* curl = PeerHandle(&sink);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        if (curl_easy_perform(curl) != CURLE_OK || (long long)sink.size != kBigBytes)
            state.SkipWithError("request failed");
        curl_easy_cleanup(curl);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigBytes);
}

} // namespace

// The iteration count is fixed, so a run is 5 x 1,000 GETs. Real time is used because CPU time
// would leave out the waiting on the network.
BENCHMARK(SmallGets_ours)
    ->Name("http_tls/ours/1000_small_gets")
    ->UseRealTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SmallGets_peer)
    ->Name("http_tls/peer/1000_small_gets")
    ->UseRealTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BigBody_ours)
    ->Name("http_tls/ours/256MiB_body")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BigBody_peer)
    ->Name("http_tls/peer/256MiB_body")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

ZBENCH_RATIO_MAIN()
