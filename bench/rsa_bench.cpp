// RSA signing and verification against OpenSSL's libcrypto in the same
// program, on the same keys and message. After the runs one line per case
// gives OpenSSL's time over ours (above 1: ours is faster). Our private
// operation is a plain constant-time exponentiation without CRT, so signing
// starts from a handicap of roughly a factor three.
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ZRsaPkcs1.h"
#include "ZRsaPss.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One RSA key held twice: as OpenSSL's object and as the same numbers loaded into our own structs,
// so both sides compute with identical values. pub and priv share the modulus n and differ only in
// the exponent, e or d.
struct KeyPair {
    EVP_PKEY* peer = nullptr;
    Bytes n, e, d;
    ZRsaKey pub, priv;
};

// Passing a null bn makes OpenSSL allocate the number, so it is freed here after the copy. The
// result is big-endian without leading zeros: an exponent of 65537 becomes the three bytes 01 00
// 01.
Bytes Param(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    Bytes out(size_t(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_free(bn);
    return out;
}

// Keys are generated on first request and cached by modulus size, so signing and verifying, with
// either padding, reuse one key. Callers fetch the key before their timed loop, which keeps the
// slow generation out of the results. The returned reference stays valid because std::map does not
// move its elements on insertion.
KeyPair& Key(int bits) {
    static std::map<int, KeyPair> keys;
    KeyPair& k = keys[bits];
    if (!k.peer) {
        k.peer = EVP_RSA_gen(unsigned(bits));
        k.n = Param(k.peer, OSSL_PKEY_PARAM_RSA_N);
        k.e = Param(k.peer, OSSL_PKEY_PARAM_RSA_E);
        k.d = Param(k.peer, OSSL_PKEY_PARAM_RSA_D);
        ZBigNum::SetBytes(&k.pub.n, k.n.data(), int32_t(k.n.size()));
        ZBigNum::SetBytes(&k.pub.exponent, k.e.data(), int32_t(k.e.size()));
        ZBigNum::SetBytes(&k.priv.n, k.n.data(), int32_t(k.n.size()));
        ZBigNum::SetBytes(&k.priv.exponent, k.d.data(), int32_t(k.d.size()));
    }
    return k;
}

const Bytes kMessage(64, 0x5c);

// Each call creates and frees its own digest context, so that setup counts towards OpenSSL's time.
// cap must be at least the modulus size in bytes, for example 256 for RSA-2048.
size_t PeerSign(EVP_PKEY* key, bool pss, uint8_t* sig, size_t cap) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    EVP_DigestSignInit(ctx, &pctx, EVP_sha256(), nullptr, key);
    // pctx belongs to ctx and is freed with it. It exists only after the init call, so the padding
    // is set here; without PSS, OpenSSL's default for RSA, PKCS#1 v1.5, applies. The salt length
    // must match the 32 given to our PSS functions.
    if (pss) {
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32);
    }
    size_t len = cap;
    EVP_DigestSign(ctx, sig, &len, kMessage.data(), kMessage.size());
    EVP_MD_CTX_free(ctx);
    return len;
}

bool PeerVerify(EVP_PKEY* key, bool pss, const uint8_t* sig, size_t len) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, key);
    if (pss) {
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32);
    }
    // OpenSSL returns 0 for a signature mismatch and may return a negative value for other errors,
    // so only 1 counts as success.
    const bool ok = EVP_DigestVerify(ctx, sig, len, kMessage.data(), kMessage.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// state.range(0): modulus bits; range(1): 1 for PSS, 0 for PKCS#1 v1.5.
void Sign_ours(benchmark::State& state) {
    KeyPair& k = Key(int(state.range(0)));
    const bool pss = state.range(1) != 0;
    Bytes sig(k.n.size());
    auto sign = [&] {
        return pss ? ZRsa::SignPssSha256(&k.priv, kMessage.data(), 64, sig.data(), 32)
                   : ZRsa::SignPkcs1Sha256(&k.priv, kMessage.data(), 64, sig.data());
    };
    // One untimed signature is checked by OpenSSL first, since the speed of a wrong result would
    // mean nothing.
    if (!sign() || !PeerVerify(k.peer, pss, sig.data(), sig.size())) {
        state.SkipWithError("OpenSSL rejects our signature");
        return;
    }
    for (auto _ : state) {
        sign();
        benchmark::DoNotOptimize(sig.data());
    }
}

void Sign_peer(benchmark::State& state) {
    KeyPair& k = Key(int(state.range(0)));
    const bool pss = state.range(1) != 0;
    Bytes sig(k.n.size());
    for (auto _ : state) {
        PeerSign(k.peer, pss, sig.data(), sig.size());
        benchmark::DoNotOptimize(sig.data());
    }
}

void Verify_ours(benchmark::State& state) {
    KeyPair& k = Key(int(state.range(0)));
    const bool pss = state.range(1) != 0;
    Bytes sig(k.n.size());
    // OpenSSL makes the signature, so our verifier is timed on input it did not produce itself.
    PeerSign(k.peer, pss, sig.data(), sig.size());
    for (auto _ : state) {
        const bool ok = pss ? ZRsa::VerifyPssSha256(&k.pub, kMessage.data(), 64, sig.data(),
                                                    int32_t(sig.size()), 32)
                            : ZRsa::VerifyPkcs1Sha256(&k.pub, kMessage.data(), 64, sig.data(),
                                                      int32_t(sig.size()));
        if (!ok) state.SkipWithError("rejected");
    }
}

void Verify_peer(benchmark::State& state) {
    KeyPair& k = Key(int(state.range(0)));
    const bool pss = state.range(1) != 0;
    Bytes sig(k.n.size());
    PeerSign(k.peer, pss, sig.data(), sig.size());
    for (auto _ : state) {
        if (!PeerVerify(k.peer, pss, sig.data(), sig.size())) state.SkipWithError("rejected");
    }
}

} // namespace

// (bits, PSS) pairs: RSA-2048 and RSA-4096, PKCS#1 v1.5 and PSS.
void Cases(benchmark::internal::Benchmark* b) {
    // The order inside Args fixes what range(0) and range(1) mean: {2048, 1} is RSA-2048 with PSS.
    for (int bits : {2048, 4096})
        for (int pss : {0, 1})
            b->Args({bits, pss});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(Sign_ours)->Apply(Cases);
BENCHMARK(Sign_peer)->Apply(Cases);
BENCHMARK(Verify_ours)->Apply(Cases);
BENCHMARK(Verify_peer)->Apply(Cases);

ZBENCH_RATIO_MAIN_WITH("_ours", "_peer")
