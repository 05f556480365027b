// Reading a compose with 16 attachments of 50 MiB each (hash, Base64)
// against the floor of the same work done by coreutils: sha256sum and
// base64 -w0 of the same files. The peak resident size of the process
// after our reads is reported beside the time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "EMBridge.h"
#include "EMCompose.h"
#include "EMComposeArgs.h"
#include "ZBenchRatio.h"

namespace {

constexpr int kFiles = 16;
constexpr int64_t kFileBytes = 52428800;

struct Files {
    std::string dir;
    std::string paths; // '|'-separated
    std::string shellList;
};

const Files& TheFiles() {
    static Files files = [] {
        Files f;
        char dir[] = "/tmp/compose_attach_bench.XXXXXX";
        if (mkdtemp(dir) == nullptr) abort();
        f.dir = dir;
        std::string first = f.dir + "/f0.bin";
        std::string make = "head -c " + std::to_string(kFileBytes) + " /dev/urandom > " + first;
        for (int i = 1; i < kFiles; ++i)
            make += " && cp " + first + " " + f.dir + "/f" + std::to_string(i) + ".bin";
        if (system(make.c_str()) != 0) abort();
        // 800 MiB of files: gone when the program ends.
        static std::string removal = "rm -rf '" + f.dir + "'";
        atexit([] { (void)!system(removal.c_str()); });
        for (int i = 0; i < kFiles; ++i) {
            std::string p = f.dir + "/f" + std::to_string(i) + ".bin";
            EMBridge::AuthorizeAttachmentPath(p.c_str());
            f.paths += (i ? "|" : "") + p;
            f.shellList += " " + p;
        }
        return f;
    }();
    return files;
}

void Compose16x50(benchmark::State& state, bool ours) {
    const Files& f = TheFiles();
    std::string args = "{\"attachmentPaths\":\"" + f.paths + "\"}";
    std::string peer = "for f in" + f.shellList +
                       "; do sha256sum \"$f\" >/dev/null && base64 -w0 \"$f\" >/dev/null; done";
    for (auto _ : state) {
        if (ours) {
            auto* compose = new EMCompose;
            ZString error;
            if (!EMBridge::ParseComposeArgs(args.c_str(), compose, &error)) abort();
            benchmark::DoNotOptimize(compose->attachments[15].sha256.CStr());
            delete compose;
        } else if (system(peer.c_str()) != 0) {
            abort();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * kFileBytes);
    if (ours) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peakRssMiB"] = double(usage.ru_maxrss) / 1024.0;
    }
}

void Ours(benchmark::State& state) {
    Compose16x50(state, true);
}
void Peer(benchmark::State& state) {
    Compose16x50(state, false);
}

} // namespace

BENCHMARK(Ours)->Name("Compose16x50MiB/ours")->Iterations(2)->UseRealTime();
BENCHMARK(Peer)->Name("Compose16x50MiB/peer")->Iterations(2)->UseRealTime();

ZBENCH_RATIO_MAIN()
