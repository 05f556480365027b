// ML-KEM-768 key generation and decapsulation. OpenSSL 3.0 has no ML-KEM
// and Debian ships no other, so there is no like-for-like peer: the table
// pairs each with OpenSSL's X25519 key derivation, the other half of the
// hybrid key share, for scale (above 1: ours costs less than the X25519 half).
#include "ZBenchRatio.h"
#include <openssl/evp.h>

#include <cstring>

#include "ZMlKem768.h"

namespace {

struct Keys {
    uint8_t ek[ZMlKem768::kEncapsKeyBytes], dk[ZMlKem768::kDecapsKeyBytes];
    uint8_t c[ZMlKem768::kCiphertextBytes];
    Keys() {
        uint8_t d[32], z[32];
        memset(d, 1, 32);
        memset(z, 2, 32);
        ZMlKem768::KeyGen(d, z, ek, dk);
        for (int i = 0; i < ZMlKem768::kCiphertextBytes; ++i)
            c[i] = uint8_t(i * 7);
    }
};

void MlKem768_KeyGen(benchmark::State& state) {
    Keys k;
    uint8_t d[32] = {3}, z[32] = {4};
    for (auto _ : state) {
        ZMlKem768::KeyGen(d, z, k.ek, k.dk);
        benchmark::DoNotOptimize(k.dk);
    }
}

void MlKem768_Decaps(benchmark::State& state) {
    Keys k;
    uint8_t out[32];
    for (auto _ : state) {
        ZMlKem768::Decaps(k.dk, k.c, out);
        benchmark::DoNotOptimize(out);
    }
}

void X25519_OpenSSL_ForScale(benchmark::State& state) {
    uint8_t a[32], b[32], out[32];
    memset(a, 5, 32);
    memset(b, 6, 32);
    EVP_PKEY* ka = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, a, 32);
    EVP_PKEY* kb = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, b, 32);
    for (auto _ : state) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(ka, nullptr);
        EVP_PKEY_derive_init(ctx);
        EVP_PKEY_derive_set_peer(ctx, kb);
        size_t len = sizeof out;
        EVP_PKEY_derive(ctx, out, &len);
        EVP_PKEY_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
    EVP_PKEY_free(ka);
    EVP_PKEY_free(kb);
}

} // namespace

BENCHMARK(MlKem768_KeyGen)->Name("KeyGenVsX25519/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(X25519_OpenSSL_ForScale)->Name("KeyGenVsX25519/peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MlKem768_Decaps)->Name("DecapsVsX25519/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(X25519_OpenSSL_ForScale)->Name("DecapsVsX25519/peer")->Unit(benchmark::kMicrosecond);
ZBENCH_RATIO_MAIN()
