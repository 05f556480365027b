// The updater transport against libcurl (OpenSSL) on the same nginx over
// TLS 1.3: one update check's GET on a new connection each time (checks/s,
// goal: ratio >= 1.0) and a 256 MiB download written to disk and flushed
// (MB/s, goal: ratio >= 0.9). Wall-clock times: the work is round trips
// and disk writes; the checks are compared on medians of five runs.
#include "ZHttpTestServers.h"
#include "ZHttpUpdateTransport.h"
#include "ZTestServer.h"

#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Checks in one benchmark iteration. The figure also stands in the registered benchmark names, so
// change both together.
constexpr int kChecks = 100;
// 268,435,456 bytes. It sets the size of the served file, the total a download must report and the
// bytes per iteration behind the throughput figure.
constexpr long long kBigBytes = 256LL << 20;
const std::string kReply = R"({"version":"1.1.0","build":10100,"notes":"fixes"})";

// The single CA and nginx that both sides are measured against. ready turns true only after every
// setup step has worked, and each benchmark tests it before its loop.
struct Peer {
    ztest::TestCa ca;
    ztest::TestServer nginx;
    std::string scratch;
    bool ready = false;

    Peer() {
        std::string error;
        if (!ztest::MakeTestCa(&ca, &error)) return;
        // The transport trusts the system store only.
        setenv("SSL_CERT_FILE", (ca.dir + "/ca.pem").c_str(), 1);
        // The reply has to be in the spec before Start is called with it.
        ztest::ServerSpec spec = ztest::NginxSpec(1, &ca);
        spec.files.push_back({"www/check.json", kReply});
        if (!nginx.Start(spec, &error)) {
            fprintf(stderr, "nginx: %s\n", error.c_str());
            return;
        }
        std::string big = nginx.Path("www/big.bin");
        scratch = ztest::MakeTempDir("update-bench");
        // truncate extends the file without writing data, so on file systems with holes the 256
        // MiB take next to no space or setup time. The chmod lets a server process under another
        // user read it.
        ready =
            !scratch.empty() &&
            system(("truncate -s " + std::to_string(kBigBytes) + " " + big + " && chmod 644 " + big)
                       .c_str()) == 0;
    }
    ~Peer() {
        ztest::RemoveTree(ca.dir);
        if (!scratch.empty()) ztest::RemoveTree(scratch);
    }
    // The path must bring its own leading slash, as it follows the port number directly. Call it
    // only after nginx has started.
    std::string Url(const char* path) const {
        return "https://127.0.0.1:" + std::to_string(nginx.Port()) + path;
    }
};

// Built at the first call rather than at program load. Each benchmark calls it before its timed
// loop, so starting the server is not measured.
Peer& Server() {
    static Peer peer;
    return peer;
}

// libcurl aborts the transfer when a write callback returns a count other than the one it was
// handed, so the full size is returned.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A new easy handle brings an empty connection cache, which is what forces a new TCP connection
// and TLS handshake per check. The caller must clean the handle up.
CURL* PeerHandle() {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_CAINFO, (Server().ca.dir + "/ca.pem").c_str());
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_3);
    return curl;
}

void Checks_ours(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nginx");
    std::string url = Server().Url("/check.json");
    ZHttpUpdateTransport transport;
    transport.requestTimeoutMs = 4500;
    transport.maxBytes = 65536;
    ZString body;
    // Any status but 200, or a body that is not as long as the 49-byte reply, ends the benchmark,
    // so failed requests do not count as quick ones.
    for (auto _ : state)
        for (int i = 0; i < kChecks; i++)
            if (transport.Get(url.c_str(), body) != 200 || body.Length() != int32_t(kReply.size()))
                return state.SkipWithError("request failed");
    // The counter is multiplied by the iterations and divided by the elapsed time: 2 iterations of
    // 100 checks in 0.4 s give 500 checks/s.
    state.counters["checks/s"] =
        benchmark::Counter(double(kChecks), benchmark::Counter::kIsIterationInvariantRate);
}

void Checks_peer(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nginx");
    std::string url = Server().Url("/check.json");
    for (auto _ : state) {
        for (int i = 0; i < kChecks; i++) {
            std::string sink;
            CURL* curl = PeerHandle();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
            // The result is kept in ok so that the handle is cleaned up before the error return.
            // The cleanup closes the connection and is part of the measured time.
            bool ok = curl_easy_perform(curl) == CURLE_OK && sink == kReply;
            curl_easy_cleanup(curl);
            if (!ok) return state.SkipWithError("request failed");
        }
    }
    state.counters["checks/s"] =
        benchmark::Counter(double(kChecks), benchmark::Counter::kIsIterationInvariantRate);
}

void Download_ours(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nginx");
    std::string url = Server().Url("/big.bin"), dest = Server().scratch + "/ours.bin";
    ZHttpUpdateTransport transport;
    for (auto _ : state) {
        ZString etag;
        int64_t total = 0;
        // The byte total is compared as well as the status, so a short file cannot pass as a fast
        // download.
        if (transport.DownloadEx(url.c_str(), dest.c_str(), 0, nullptr, -1, etag, &total, nullptr,
                                 nullptr) != 200 ||
            total != kBigBytes)
            return state.SkipWithError("download failed");
    }
    // Runs after the timed loop. On the error return the file stays until Peer removes the scratch
    // folder.
    unlink(dest.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigBytes);
}

void Download_peer(benchmark::State& state) {
    if (!Server().ready) return state.SkipWithError("no nginx");
    std::string url = Server().Url("/big.bin"), dest = Server().scratch + "/peer.bin";
    for (auto _ : state) {
        FILE* file = fopen(dest.c_str(), "wb");
        CURL* curl = PeerHandle();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file); // libcurl's fwrite
        // With a null file, ok is false from here on, and the short circuit below keeps fflush and
        // fileno from seeing it.
        bool ok = file && curl_easy_perform(curl) == CURLE_OK;
        curl_easy_cleanup(curl);
        // Flushed to disk like ours.
        ok = ok && fflush(file) == 0 && fsync(fileno(file)) == 0;
        if (file) fclose(file);
        if (!ok) return state.SkipWithError("download failed");
    }
    unlink(dest.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigBytes);
}

} // namespace

// 200 checks take some 0.3-0.45 s on either side, swinging with how soon
// an idle core wakes for each round trip: medians.
BENCHMARK(Checks_ours)
    ->Name("update_tls/ours/100_checks_new_connection")
    ->UseRealTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Apply(ZBenchMedianOfFive);
BENCHMARK(Checks_peer)
    ->Name("update_tls/peer/100_checks_new_connection")
    ->UseRealTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->Apply(ZBenchMedianOfFive);
// Three iterations move 768 MiB in one run, without the median of five used for the checks. The
// peer has to keep the same count.
BENCHMARK(Download_ours)
    ->Name("update_tls/ours/256MiB_download_to_disk")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Download_peer)
    ->Name("update_tls/peer/256MiB_download_to_disk")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

ZBENCH_RATIO_MAIN()
