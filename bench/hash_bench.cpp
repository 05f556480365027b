// Hashes and HMAC against OpenSSL's libcrypto in the same program. Each case
// runs as "<case>/Zorva" and "<case>/OpenSSL"; the end of the run prints the
// CPU-time ratio OpenSSL / ours per case (above 1 means we are faster).
#include "ZCpu.h"
#include "ZHmac.h"
#include "ZSha256.h"
#include "ZSha3.h"
#include "ZSha512.h"

#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <map>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string>
#include <vector>

namespace {

constexpr size_t kLarge = 16 * 1024;

std::vector<uint8_t> Input(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

void OpenSslDigest(benchmark::State& state, const EVP_MD* md, size_t n) {
    std::vector<uint8_t> in = Input(n);
    uint8_t out[64];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(in.data(), n, out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void Sha256Zorva(benchmark::State& state) {
    std::vector<uint8_t> in = Input(kLarge);
    uint8_t out[32];
    for (auto _ : state) {
        ZSha256::Hash(in.data(), static_cast<int32_t>(kLarge), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
}

void Sha256Portable(benchmark::State& state) {
    uint32_t saved = ZCpu::SetTestMask(ZCpu::kShaNi);
    Sha256Zorva(state);
    ZCpu::SetTestMask(saved);
}

void Sha512Zorva(benchmark::State& state) {
    std::vector<uint8_t> in = Input(kLarge);
    uint64_t out[8];
    for (auto _ : state) {
        ZSha512::Hash(in.data(), static_cast<int32_t>(kLarge), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
}

void Sha3Zorva(benchmark::State& state) {
    std::vector<uint8_t> in = Input(kLarge);
    uint8_t out[32];
    for (auto _ : state) {
        ZSha3::Sha256(in.data(), static_cast<int32_t>(kLarge), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
}

// HMAC-SHA256 one-shot with a 32-byte key, at a TLS-record-like 64 bytes and at 16 KiB.
void HmacZorva(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> in = Input(n), key = Input(32);
    uint8_t out[32];
    for (auto _ : state) {
        ZHmac::Sha256(key.data(), 32, in.data(), static_cast<int32_t>(n), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void HmacOpenSsl(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> in = Input(n), key = Input(32);
    uint8_t out[32];
    unsigned int len = 0;
    for (auto _ : state) {
        HMAC(EVP_sha256(), key.data(), 32, in.data(), n, out, &len);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

} // namespace

BENCHMARK(Sha256Zorva)->Name("SHA256_16K/Zorva");
BENCHMARK(Sha256Portable)->Name("SHA256_16K_portable_path/Zorva");
BENCHMARK_CAPTURE(OpenSslDigest, sha256, EVP_sha256(), kLarge)
    ->Name("SHA256_16K_portable_path/OpenSSL");
BENCHMARK_CAPTURE(OpenSslDigest, sha256, EVP_sha256(), kLarge)->Name("SHA256_16K/OpenSSL");
BENCHMARK(Sha512Zorva)->Name("SHA512_16K/Zorva");
BENCHMARK_CAPTURE(OpenSslDigest, sha512, EVP_sha512(), kLarge)->Name("SHA512_16K/OpenSSL");
BENCHMARK(Sha3Zorva)->Name("SHA3_256_16K/Zorva");
BENCHMARK_CAPTURE(OpenSslDigest, sha3, EVP_sha3_256(), kLarge)->Name("SHA3_256_16K/OpenSSL");
BENCHMARK(HmacZorva)->Name("HMAC_SHA256/Zorva")->Arg(64)->Arg(kLarge);
BENCHMARK(HmacOpenSsl)->Name("HMAC_SHA256/OpenSSL")->Arg(64)->Arg(kLarge);

ZBENCH_RATIO_MAIN_WITH("/Zorva", "/OpenSSL")
