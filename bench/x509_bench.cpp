// Certificate chain verification and CA-bundle loading against libcrypto's
// X509_verify_cert and X509_STORE_load_file in the same program. Chains come
// from the test corpus (3 certificates: leaf, intermediate, root in the
// store); the store holds the platform bundle plus the corpus root. After
// the runs one line per case gives libcrypto's time over ours.
#include <benchmark/benchmark.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZBenchFile.h"
#include "ZBenchRatio.h"
#include "ZPem.h"
#include "ZSystemChain.h"
#include "ZTrustStore.h"
#include "ZX509.h"

namespace {

const char* const kBundle = "/etc/ssl/certs/ca-certificates.crt";
const char* const kHost = "www.example.test";

// Cuts the path the compiler recorded for this source at its last "/bench/", so
// /p/bench/x509_bench.cpp leads to /p/tests/zorva/crypto/pki/data/x509chains/. The build has to
// pass a path that contains that part.
std::string CorpusDir() {
    std::string f = __FILE__;
    return f.substr(0, f.rfind("/bench/")) + "/tests/zorva/crypto/pki/data/x509chains/";
}

std::string ReadText(const std::string& path) {
    return ZBenchReadFile(path.c_str());
}

std::vector<uint8_t> Der(const std::string& path) {
    std::string text = ReadText(path);
    std::vector<uint8_t> out(8192);
    int32_t n = ZPem::Decode(text.data(), int32_t(text.size()), "CERTIFICATE", out.data(),
                             int32_t(out.size()));
    // A result of zero or less becomes an empty vector; otherwise the buffer shrinks to the
    // decoded length, which VerifyOurs passes on as the certificate's size.
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

// Returns null when the file cannot be opened or PEM parsing fails. The caller owns the
// certificate, which does not depend on the closed file.
X509* PeerCert(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) fclose(f);
    return x;
}

// Inputs for both sides: DER bytes for ours, parsed objects for libcrypto, whose PEM parsing thus
// happens in Load and outside the timed loop.
struct Chain {
    std::vector<uint8_t> leaf, inter;
    X509* peerLeaf;
    STACK_OF(X509) * peerUntrusted;
    ZTrustStore ours;
    X509_STORE* peer;
};

Chain* Load(const char* kind) {
    auto* c = new Chain();
    std::string base = CorpusDir() + "good-" + kind;
    c->leaf = Der(base + "-leaf.pem");
    c->inter = Der(base + "-untrusted.pem");
    c->peerLeaf = PeerCert(base + "-leaf.pem");
    c->peerUntrusted = sk_X509_new_null();
    // The push stores the pointer without raising the reference count, so the stack holds the only
    // reference to this certificate.
    sk_X509_push(c->peerUntrusted, PeerCert(base + "-untrusted.pem"));
    ZTrustStore::AddPemFile(&c->ours, kBundle);
    ZTrustStore::AddPemFile(&c->ours, (base + "-ca.pem").c_str());
    c->peer = X509_STORE_new();
    X509_STORE_load_file(c->peer, kBundle);
    X509_STORE_load_file(c->peer, (base + "-ca.pem").c_str());
    return c;
}

Chain& Get(const char* kind) {
    // The first call loads both chains, whichever kind it asks for, and they stay for the life of
    // the process. Callers fetch their chain before the timed loop, and repeated runs of a
    // benchmark reuse it.
    static Chain* rsa = Load("rsa");
    static Chain* p384 = Load("p384");
    return std::string(kind) == "rsa" ? *rsa : *p384;
}

void VerifyOurs(benchmark::State& state, const char* kind) {
    Chain& c = Get(kind);
    const uint8_t* certs[] = {c.leaf.data(), c.inter.data()};
    int32_t lengths[] = {int32_t(c.leaf.size()), int32_t(c.inter.size())};
    char now[14];
    ZX509::TimeFromUnix(time(nullptr), now);
    bool ok = true;
    for (auto _ : state) {
        // One failed pass clears ok for good, so the run is reported as an error once the loop
        // ends.
        ok &= ZVerifyChainWithStore(&c.ours, certs, lengths, 2, kHost, 16, now);
    }
    if (!ok) state.SkipWithError("chain did not verify");
}

void VerifyPeer(benchmark::State& state, const char* kind) {
    Chain& c = Get(kind);
    bool ok = true;
    for (auto _ : state) {
        // A context serves one verification, so creating and freeing it belongs to the measured
        // work.
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        X509_STORE_CTX_init(ctx, c.peer, c.peerLeaf, c.peerUntrusted);
        X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
        X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(ctx), kHost, 0);
        ok &= X509_verify_cert(ctx) == 1;
        X509_STORE_CTX_free(ctx);
    }
    if (!ok) state.SkipWithError("chain did not verify");
}

void LoadOurs(benchmark::State& state) {
    for (auto _ : state) {
        // A new store per pass keeps each load starting from empty; its destruction is timed too,
        // like X509_STORE_free in LoadPeer.
        ZTrustStore store;
        ZTrustStore::AddPemFile(&store, kBundle);
        benchmark::DoNotOptimize(store.count);
    }
}

void LoadPeer(benchmark::State& state) {
    for (auto _ : state) {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_load_file(store, kBundle);
        benchmark::DoNotOptimize(store);
        X509_STORE_free(store);
    }
}

} // namespace

// Name replaces the generated name, so the two sides of a case differ only in the last part, ours
// or peer.
BENCHMARK_CAPTURE(VerifyOurs, rsa2048_3certs, "rsa")->Name("Chain/rsa2048/ours");
BENCHMARK_CAPTURE(VerifyPeer, rsa2048_3certs, "rsa")->Name("Chain/rsa2048/peer");
BENCHMARK_CAPTURE(VerifyOurs, p384_3certs, "p384")->Name("Chain/p384/ours");
BENCHMARK_CAPTURE(VerifyPeer, p384_3certs, "p384")->Name("Chain/p384/peer");
BENCHMARK(LoadOurs)->Name("LoadBundle/ours");
BENCHMARK(LoadPeer)->Name("LoadBundle/peer");

ZBENCH_RATIO_MAIN()
