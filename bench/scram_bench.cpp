// One SCRAM-SHA-256 client exchange at 4096 iterations (client-first,
// client-final with proof and expected server signature) against the same
// computation with OpenSSL's PKCS5_PBKDF2_HMAC and HMAC. Goal: ratio >= 0.9.
#include "ZBytes.h"
#include "ZSASL.h"

#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <string>

namespace {

const char kBare[] = "n=user,r=rOprNGfwEbeRWgbNEkqO";
// The nonce after r= starts with the client's own nonce and continues with the server's part. The
// peer's final message must repeat it in full.
const char kServerFirst[] =
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096";

void ScramOurs(benchmark::State& state) {
    // The encoding is done once, before timing; sizeof minus 1 leaves out the terminating NUL.
    ZString first = ZBytes::FromData(kServerFirst, sizeof kServerFirst - 1).ToBase64();
    for (auto _ : state) {
        // Each iteration starts from a fresh object, and the first message must come before the
        // final one, which works on the same state.
        ZSASL scram;
        ZSASL::ScramClientFirst(scram, "user", "rOprNGfwEbeRWgbNEkqO");
        ZString final = ZSASL::ScramClientFinal(scram, first.CStr(), "pencil");
        benchmark::DoNotOptimize(final.CStr());
    }
}

void ScramPeer(benchmark::State& state) {
    // The salt and the joined messages are prepared outside the loop, so the peer's time contains
    // no parsing or base64.
    static const uint8_t salt[] = {0x5b, 0x6d, 0x99, 0x68, 0x9d, 0x12, 0x35, 0x8e,
                                   0xec, 0xa0, 0x4b, 0x14, 0x12, 0x36, 0xfa, 0x81};
    std::string auth = std::string(kBare) + "," + kServerFirst +
                       ",c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0";
    for (auto _ : state) {
        uint8_t salted[32], clientKey[32], stored[32], sig[32], serverKey[32], serverSig[32];
        unsigned int n = 32;
        // 32 bytes are a single SHA-256 output block, so this costs 4096 chained HMAC rounds and
        // outweighs the few hashes after it.
        PKCS5_PBKDF2_HMAC("pencil", 6, salt, sizeof salt, 4096, EVP_sha256(), 32, salted);
        HMAC(EVP_sha256(), salted, 32, reinterpret_cast<const uint8_t*>("Client Key"), 10,
             clientKey, &n);
        SHA256(clientKey, 32, stored);
        HMAC(EVP_sha256(), stored, 32, reinterpret_cast<const uint8_t*>(auth.data()), auth.size(),
             sig, &n);
        // The proof is the client key XORed with the signature, written over sig. A server can XOR
        // with its own signature to recover the key and compare its hash with the stored one.
        for (int i = 0; i < 32; i++)
            sig[i] ^= clientKey[i];
        HMAC(EVP_sha256(), salted, 32, reinterpret_cast<const uint8_t*>("Server Key"), 10,
             serverKey, &n);
        HMAC(EVP_sha256(), serverKey, 32, reinterpret_cast<const uint8_t*>(auth.data()),
             auth.size(), serverSig, &n);
        benchmark::DoNotOptimize(sig);
        benchmark::DoNotOptimize(serverSig);
    }
}

BENCHMARK(ScramOurs)->Name("Scram4096/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(ScramPeer)->Name("Scram4096/peer")->Unit(benchmark::kMicrosecond);

} // namespace

ZBENCH_RATIO_MAIN()
