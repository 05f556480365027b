// Reading a compose with 16 attachments of 50 MiB each (hash, Base64)
// against the floor of the same work done with libcrypto: each file read
// once in pieces of the size ours reads, each piece hashed (EVP SHA-256)
// and encoded (EVP_EncodeBlock, one line as ours), the text discarded where
// ours keeps it for the message. The peak resident size of the process
// after our reads is reported beside the time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EMBridge.h"
#include "EMCompose.h"
#include "EMComposeArgs.h"
#include "ZBenchRatio.h"

namespace {

constexpr int kFiles = 16;
constexpr int64_t kFileBytes = 52428800;

// The piece ours reads, hashes and encodes at a time.
constexpr int kPieceBytes = 3 * 65536;

struct Files {
    std::string dir;
    std::string paths; // '|'-separated
    std::vector<std::string> each;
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
            f.each.push_back(p);
        }
        return f;
    }();
    return files;
}

// The floor for one file: one pass, SHA-256 and Base64 of each piece.
bool HashAndEncodeFloor(const std::string& path, unsigned char* piece, unsigned char* text,
                        unsigned char digest[EVP_MAX_MD_SIZE]) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    bool ok = EVP_DigestInit_ex(sha, EVP_sha256(), nullptr) == 1;
    for (ssize_t n; ok && (n = read(fd, piece, kPieceBytes)) != 0;) {
        ok = n > 0 && EVP_DigestUpdate(sha, piece, size_t(n)) == 1;
        if (ok) benchmark::DoNotOptimize(EVP_EncodeBlock(text, piece, int(n)));
    }
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(sha, digest, &length) == 1;
    EVP_MD_CTX_free(sha);
    close(fd);
    return ok;
}

void Compose16x50(benchmark::State& state, bool ours) {
    const Files& f = TheFiles();
    std::string args = "{\"attachmentPaths\":\"" + f.paths + "\"}";
    std::vector<unsigned char> piece(kPieceBytes), text(kPieceBytes / 3 * 4 + 1);
    for (auto _ : state) {
        if (ours) {
            auto* compose = new EMCompose;
            ZString error;
            if (!EMBridge::ParseComposeArgs(args.c_str(), compose, &error)) abort();
            benchmark::DoNotOptimize(compose->attachments[15].sha256.CStr());
            delete compose;
        } else {
            unsigned char digest[EVP_MAX_MD_SIZE];
            for (const std::string& path : f.each)
                if (!HashAndEncodeFloor(path, piece.data(), text.data(), digest)) abort();
            benchmark::DoNotOptimize(digest);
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
