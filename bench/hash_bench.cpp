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
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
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

// One context and one fetched digest for the whole run, as ours keeps no
// per-call state to set up: each call only restarts the hash.
void OpenSslDigest(benchmark::State& state, const char* name, size_t n) {
    std::vector<uint8_t> in = Input(n);
    uint8_t out[64];
    unsigned int len = 0;
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        bool ok = EVP_DigestInit_ex2(ctx, md, nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, in.data(), n) == 1 &&
                  EVP_DigestFinal_ex(ctx, out, &len) == 1;
        if (!ok) state.SkipWithError("digest failed");
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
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

// One MAC context with its digest chosen once; the key is set on every call,
// as ours takes it on every call.
void HmacOpenSsl(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> in = Input(n), key = Input(32);
    uint8_t out[32];
    size_t len = 0;
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (EVP_MAC_CTX_set_params(ctx, params) != 1) state.SkipWithError("HMAC set-up failed");
    for (auto _ : state) {
        bool ok = EVP_MAC_init(ctx, key.data(), 32, nullptr) == 1 &&
                  EVP_MAC_update(ctx, in.data(), n) == 1 &&
                  EVP_MAC_final(ctx, out, &len, sizeof out) == 1;
        if (!ok) state.SkipWithError("HMAC failed");
        benchmark::DoNotOptimize(out);
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

} // namespace

BENCHMARK(Sha256Zorva)->Name("SHA256_16K/Zorva");
BENCHMARK(Sha256Portable)->Name("SHA256_16K_portable_path/Zorva");
BENCHMARK_CAPTURE(OpenSslDigest, sha256, "SHA256", kLarge)
    ->Name("SHA256_16K_portable_path/OpenSSL");
BENCHMARK_CAPTURE(OpenSslDigest, sha256, "SHA256", kLarge)->Name("SHA256_16K/OpenSSL");
BENCHMARK(Sha512Zorva)->Name("SHA512_16K/Zorva");
BENCHMARK_CAPTURE(OpenSslDigest, sha512, "SHA512", kLarge)->Name("SHA512_16K/OpenSSL");
BENCHMARK(Sha3Zorva)->Name("SHA3_256_16K/Zorva");
BENCHMARK_CAPTURE(OpenSslDigest, sha3, "SHA3-256", kLarge)->Name("SHA3_256_16K/OpenSSL");
BENCHMARK(HmacZorva)->Name("HMAC_SHA256/Zorva")->Arg(64)->Arg(kLarge);
BENCHMARK(HmacOpenSsl)->Name("HMAC_SHA256/OpenSSL")->Arg(64)->Arg(kLarge);

ZBENCH_RATIO_MAIN_WITH("/Zorva", "/OpenSSL")
