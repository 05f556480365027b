// Curve operations against OpenSSL's libcrypto in the same program; after
// the runs, one line per operation gives OpenSSL's time over ours (above 1
// means we are faster).
#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ZEcdsaSig.h"
#include "ZEd25519.h"
#include "ZNistCurve.h"
#include "ZX25519.h"

namespace {

// Times key agreement, signing and verification on X25519, Ed25519 and three NIST curves, each
// once with our code and once with libcrypto. The 25519 cases use keys from fixed byte patterns,
// so both sides repeat the same computation. Each NIST benchmark builds its own NistFixture with
// freshly generated keys, then converts them and the signature to the raw forms our functions
// take. Keys, messages and signatures to verify are ready before the timed loops start.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // Seed 1 gives 1, 38, 75 and so on; 37 is odd, so the pattern repeats only after 256 bytes.
    for (size_t i = 0; i < n; ++i)
        v[i] = (uint8_t)(seed + 37 * i);
    return v;
}

// ---- X25519 ----

void BM_X25519_Ours(benchmark::State& state) {
    // The same two seeds as in the OpenSSL case. Any 32 bytes will do as a private key, because
    // X25519 clamps the scalar itself.
    auto a = Bytes(32, 1), b = Bytes(32, 2);
    uint8_t pub[32], out[32];
    ZX25519::PublicKey(b.data(), pub);
    for (auto _ : state) {
        ZX25519::SharedSecret(a.data(), pub, out);
        benchmark::DoNotOptimize(out);
    }
}

// The caller owns the returned key and frees it with EVP_PKEY_free.
EVP_PKEY* RawKey(int type, const std::vector<uint8_t>& priv) {
    return EVP_PKEY_new_raw_private_key(type, nullptr, priv.data(), priv.size());
}

void BM_X25519_OpenSSL(benchmark::State& state) {
    EVP_PKEY* a = RawKey(EVP_PKEY_X25519, Bytes(32, 1));
    EVP_PKEY* b = RawKey(EVP_PKEY_X25519, Bytes(32, 2));
    uint8_t out[32];
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(a, nullptr);
    // The order matters: the context must be set up for derivation before it accepts a peer key.
    if (EVP_PKEY_derive_init(ctx) != 1 || EVP_PKEY_derive_set_peer(ctx, b) != 1)
        state.SkipWithError("set-up failed");
    for (auto _ : state) {
        // Goes in as the room in out and comes back as the length written, so it is set again for
        // every call.
        size_t len = sizeof out;
        if (EVP_PKEY_derive(ctx, out, &len) != 1) state.SkipWithError("derive failed");
        benchmark::DoNotOptimize(out);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(a);
    EVP_PKEY_free(b);
}

// ---- Ed25519 ----

struct EdFixture {
    // The first 32 bytes are the seed. The constructor overwrites the other 32 with the public
    // key.
    std::vector<uint8_t> keyPair = Bytes(64, 3), msg = Bytes(256, 4);
    uint8_t sig[64];
    EdFixture() {
        // Has to run before Sign, which is handed the whole pair and would otherwise find pattern
        // bytes in the public half.
        ZEd25519::PublicKeyFromSeed(keyPair.data(), keyPair.data() + 32);
        // Both verify benchmarks check this signature, so libcrypto also confirms that it accepts
        // what our Sign produces.
        ZEd25519::Sign(keyPair.data(), msg.data(), (int32_t)msg.size(), sig);
    }
};

void BM_Ed25519Sign_Ours(benchmark::State& state) {
    EdFixture f;
    for (auto _ : state) {
        ZEd25519::Sign(f.keyPair.data(), f.msg.data(), (int32_t)f.msg.size(), f.sig);
        benchmark::DoNotOptimize(f.sig);
    }
}

void BM_Ed25519Verify_Ours(benchmark::State& state) {
    EdFixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ZEd25519::Verify(f.keyPair.data() + 32, f.msg.data(), (int32_t)f.msg.size(), f.sig));
}

void BM_Ed25519Sign_OpenSSL(benchmark::State& state) {
    EdFixture f;
    // OpenSSL's raw private key is the 32-byte seed alone; it derives the public half itself.
    EVP_PKEY* key =
        RawKey(EVP_PKEY_ED25519, std::vector<uint8_t>(f.keyPair.begin(), f.keyPair.begin() + 32));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        size_t len = 64;
        // The digest is null because Ed25519 does its own hashing. The set-up is repeated for
        // every message, so its cost is part of the peer's time here, unlike in the NIST cases
        // below.
        if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
            EVP_DigestSign(ctx, f.sig, &len, f.msg.data(), f.msg.size()) != 1)
            state.SkipWithError("sign failed");
        benchmark::DoNotOptimize(f.sig);
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
}

void BM_Ed25519Verify_OpenSSL(benchmark::State& state) {
    EdFixture f;
    // Verification needs only the public half, which starts at byte 32 of the pair.
    EVP_PKEY* key =
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, f.keyPair.data() + 32, 32);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        if (EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
            EVP_DigestVerify(ctx, f.sig, 64, f.msg.data(), f.msg.size()) != 1)
            state.SkipWithError("verify failed");
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
}

// ---- NIST curves: OpenSSL makes the key and a signature, both sides use them ----

struct NistFixture {
    EVP_PKEY* key = nullptr;
    EVP_PKEY* peer = nullptr;
    // The same material in two encodings: der is the signature as OpenSSL takes it, rs is r
    // followed by s, each of the curve's width. pub and peerPub are x followed by y, and priv is
    // the big-endian scalar.
    std::vector<uint8_t> pub, peerPub, priv, hash, der, rs;
    int width;

    // w is the byte width of a coordinate and of the scalar: 32 for P-256, 48 for P-384, and 66
    // for P-521, as 521 bits need 66 bytes. It must fit the group, because it sizes priv and rs.
    NistFixture(const char* group, int w, int hashLen) : width(w) {
        key = EVP_EC_gen(group);
        peer = EVP_EC_gen(group);
        pub = RawPublic(key);
        peerPub = RawPublic(peer);
        // Starting from null makes OpenSSL allocate the number, so it is freed here; BN_clear_free
        // also wipes it.
        BIGNUM* d = nullptr;
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d);
        priv.resize(w);
        // Pads with zeros at the front. A scalar with a leading zero byte would otherwise come out
        // shorter and be read shifted.
        BN_bn2binpad(d, priv.data(), w);
        BN_clear_free(d);
        hash = Bytes(hashLen, 5);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        EVP_PKEY_sign_init(ctx);
        size_t len = 0;
        // With a null output this only reports the largest possible size. The real signature can
        // be shorter, since DER integers vary in length: a P-256 one takes at most 72 bytes and
        // often 70 or 71. That is why der is resized again after signing.
        EVP_PKEY_sign(ctx, nullptr, &len, hash.data(), hash.size());
        der.resize(len);
        EVP_PKEY_sign(ctx, der.data(), &len, hash.data(), hash.size());
        der.resize(len);
        EVP_PKEY_CTX_free(ctx);
        rs.resize(2 * w);
        ZEcdsaSig::FromDer(der.data(), (int32_t)der.size(), rs.data(), rs.data() + w, w);
    }
    ~NistFixture() {
        EVP_PKEY_free(key);
        EVP_PKEY_free(peer);
    }
    static std::vector<uint8_t> RawPublic(EVP_PKEY* k) {
        // Enough for an uncompressed P-521 point, the largest here: 1 + 2 * 66 = 133 bytes.
        uint8_t buf[200];
        size_t len = 0;
        EVP_PKEY_get_octet_string_param(k, OSSL_PKEY_PARAM_PUB_KEY, buf, sizeof buf, &len);
        return std::vector<uint8_t>(buf + 1, buf + len); // without 0x04
    }
    // Puts the hash at the end of 66 bytes. A 64-byte hash gets two zero bytes in front, which
    // leaves its big-endian value unchanged. A hash longer than 66 bytes would not fit.
    std::vector<uint8_t> Hash66() const {
        std::vector<uint8_t> h(66, 0);
        std::copy(hash.begin(), hash.end(), h.end() - hash.size());
        return h;
    }
};

// The peer's context is made and set up for its operation once per run, so
// the timed calls do only the curve work.
void OpenSslVerify(benchmark::State& state, NistFixture& f) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.key, nullptr);
    if (EVP_PKEY_verify_init(ctx) != 1) state.SkipWithError("set-up failed");
    for (auto _ : state)
        if (EVP_PKEY_verify(ctx, f.der.data(), f.der.size(), f.hash.data(), f.hash.size()) != 1)
            state.SkipWithError("verify failed");
    EVP_PKEY_CTX_free(ctx);
}

void OpenSslSign(benchmark::State& state, NistFixture& f) {
    uint8_t sig[160];
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.key, nullptr);
    if (EVP_PKEY_sign_init(ctx) != 1) state.SkipWithError("set-up failed");
    for (auto _ : state) {
        // Reset for each signature, because the call replaces it with the actual DER length, which
        // varies from one signature to the next.
        size_t len = sizeof sig;
        if (EVP_PKEY_sign(ctx, sig, &len, f.hash.data(), f.hash.size()) != 1)
            state.SkipWithError("sign failed");
        benchmark::DoNotOptimize(sig);
    }
    EVP_PKEY_CTX_free(ctx);
}

void OpenSslEcdh(benchmark::State& state, NistFixture& f) {
    // The shared secret is one x coordinate, so 66 bytes suffice even for P-521.
    uint8_t out[66];
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.key, nullptr);
    if (EVP_PKEY_derive_init(ctx) != 1 || EVP_PKEY_derive_set_peer(ctx, f.peer) != 1)
        state.SkipWithError("set-up failed");
    for (auto _ : state) {
        size_t len = sizeof out;
        if (EVP_PKEY_derive(ctx, out, &len) != 1) state.SkipWithError("derive failed");
        benchmark::DoNotOptimize(out);
    }
    EVP_PKEY_CTX_free(ctx);
}

void BM_P256Ecdh_Ours(benchmark::State& state) {
    NistFixture f("P-256", 32, 32);
    uint8_t out[32];
    for (auto _ : state) {
        // Same roles as in OpenSslEcdh: the private key of key with the public key of peer.
        ZP256::Ecdh(f.priv.data(), f.peerPub.data(), out);
        benchmark::DoNotOptimize(out);
    }
}
void BM_P256Ecdh_OpenSSL(benchmark::State& state) {
    NistFixture f("P-256", 32, 32);
    OpenSslEcdh(state, f);
}

void BM_P256Sign_Ours(benchmark::State& state) {
    NistFixture f("P-256", 32, 32);
    uint8_t sig[64];
    for (auto _ : state) {
        ZP256::Sign(f.priv.data(), f.hash.data(), sig);
        benchmark::DoNotOptimize(sig);
    }
}
void BM_P256Sign_OpenSSL(benchmark::State& state) {
    NistFixture f("P-256", 32, 32);
    OpenSslSign(state, f);
}

void BM_P256Verify_Ours(benchmark::State& state) {
    NistFixture f("P-256", 32, 32);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZP256::Verify(f.pub.data(), f.hash.data(), f.rs.data()));
}
void BM_P256Verify_OpenSSL(benchmark::State& state) {
    NistFixture f("P-256", 32, 32);
    OpenSslVerify(state, f);
}

void BM_P384Verify_Ours(benchmark::State& state) {
    NistFixture f("P-384", 48, 48);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZP384::Verify(f.pub.data(), f.hash.data(), f.rs.data()));
}
void BM_P384Verify_OpenSSL(benchmark::State& state) {
    NistFixture f("P-384", 48, 48);
    OpenSslVerify(state, f);
}

void BM_P521Verify_Ours(benchmark::State& state) {
    // The hash has 64 bytes although the width is 66. OpenSSL takes it as it is; ours gets the
    // padded copy below, made before timing starts.
    NistFixture f("P-521", 66, 64);
    auto h = f.Hash66();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZP521::Verify(f.pub.data(), h.data(), f.rs.data()));
}
void BM_P521Verify_OpenSSL(benchmark::State& state) {
    NistFixture f("P-521", 66, 64);
    OpenSslVerify(state, f);
}

// Registers both sides of one operation. The final semicolon is left to the place of use.
#define PAIR(name)                                                                                 \
    BENCHMARK(BM_##name##_Ours);                                                                   \
    BENCHMARK(BM_##name##_OpenSSL)

PAIR(X25519);
PAIR(Ed25519Sign);
PAIR(Ed25519Verify);
PAIR(P256Ecdh);
PAIR(P256Sign);
PAIR(P256Verify);
PAIR(P384Verify);
PAIR(P521Verify);

} // namespace

// These suffixes must match the function names that PAIR pastes together, since the benchmarks are
// registered under those names.
ZBENCH_RATIO_MAIN_WITH("_Ours", "_OpenSSL")
