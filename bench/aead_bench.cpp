// AEAD throughput against OpenSSL libcrypto in the same program: AES-128-GCM,
// AES-256-GCM and ChaCha20-Poly1305, seal and open, at 1 KiB and 16 KiB.
// After the runs a table gives each case's time ratio OpenSSL / ours (above
// 1 means we are faster), from CPU time so that a busy machine skews less.
#include "ZAesGcm.h"
#include "ZChaCha20Poly1305.h"

#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Registers twelve benchmarks before main starts: three algorithms, two directions and two sides,
// each at two sizes. Bench builds one Buffers, seals it once with our code to get a valid
// ciphertext and tag, then repeats a single operation in the timed loop. Both sides get the same
// key, nonce, associated data and input. OpenSSL's open runs check the tag that our seal made, so
// a disagreement between the two shows up as an error.
enum Alg { kAes128, kAes256, kChaCha };
// Indexed by Alg, so the order must follow the enum.
const char* const kAlgNames[] = {"AES-128-GCM", "AES-256-GCM", "ChaCha20-Poly1305"};

// The key holds 32 bytes for every algorithm; AES-128 reads only the first 16. The literals 12, 13
// and 16 in the calls below repeat the nonce, associated data and tag sizes set here and must
// change with them.
struct Buffers {
    std::vector<uint8_t> key = std::vector<uint8_t>(32, 0x42);
    std::vector<uint8_t> nonce = std::vector<uint8_t>(12, 0x24);
    std::vector<uint8_t> aad = std::vector<uint8_t>(13, 0x17);
    std::vector<uint8_t> in, out, tag = std::vector<uint8_t>(16);
    explicit Buffers(size_t n) : in(n, 0x5a), out(n) {}
};

void OursSeal(Alg alg, Buffers& b) {
    int32_t n = (int32_t)b.in.size();
    if (alg == kChaCha)
        ZChaCha20Poly1305::Seal(b.key.data(), b.nonce.data(), b.aad.data(), 13, b.in.data(), n,
                                b.out.data(), b.tag.data());
    else
        ZAesGcm::Seal(b.key.data(), alg == kAes128 ? 16 : 32, b.nonce.data(), 12, b.aad.data(), 13,
                      b.in.data(), n, b.out.data(), b.tag.data());
}

// The ciphertext and tag come in apart from b, because b.out receives the plaintext and would
// overwrite them.
bool OursOpen(Alg alg, Buffers& b, const std::vector<uint8_t>& ct,
              const std::vector<uint8_t>& tag) {
    int32_t n = (int32_t)ct.size();
    if (alg == kChaCha)
        return ZChaCha20Poly1305::Open(b.key.data(), b.nonce.data(), b.aad.data(), 13, ct.data(), n,
                                       tag.data(), b.out.data());
    return ZAesGcm::Open(b.key.data(), alg == kAes128 ? 16 : 32, b.nonce.data(), 12, b.aad.data(),
                         13, ct.data(), n, tag.data(), b.out.data());
}

const char* PeerCipherName(Alg alg) {
    return alg == kAes128 ? "AES-128-GCM" : alg == kAes256 ? "AES-256-GCM" : "ChaCha20-Poly1305";
}

// The peer's cipher is fetched and its context made once per run; every
// operation sets the key and nonce again, as ours takes them on every call.
struct PeerAead {
    EVP_CIPHER* cipher;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    bool seal;
    PeerAead(Alg alg, bool s)
        : cipher(EVP_CIPHER_fetch(nullptr, PeerCipherName(alg), nullptr)), seal(s) {
        // Fixes cipher and direction without a key. Run then passes a null cipher, which keeps
        // this one.
        EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, seal, nullptr);
    }
    ~PeerAead() {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
    bool Run(Buffers& b, const uint8_t* in, uint8_t* tag) {
        int len = 0;
        bool ok =
            EVP_CipherInit_ex2(ctx, nullptr, b.key.data(), b.nonce.data(), seal, nullptr) == 1;
        // A null output pointer marks the input as associated data: it is authenticated but yields
        // no output.
        ok = ok && EVP_CipherUpdate(ctx, nullptr, &len, b.aad.data(), 13) == 1;
        ok = ok && EVP_CipherUpdate(ctx, b.out.data(), &len, in, (int)b.in.size()) == 1;
        // When opening, the expected tag has to be set before the final call, which compares it;
        // when sealing, the tag exists only after that call.
        if (!seal) ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, tag) == 1;
        ok = ok && EVP_CipherFinal_ex(ctx, b.out.data() + len, &len) == 1;
        if (seal) ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag) == 1;
        return ok;
    }
};

void Bench(benchmark::State& state, Alg alg, bool seal, bool peer) {
    Buffers b((size_t)state.range(0));
    OursSeal(alg, b);
    // Copies, since every later open writes its plaintext over b.out.
    std::vector<uint8_t> ct = b.out, tag = b.tag;
    PeerAead peerAead(alg, seal);
    for (auto _ : state) {
        bool ok = true;
        if (peer)
            ok = peerAead.Run(b, seal ? b.in.data() : ct.data(), seal ? b.tag.data() : tag.data());
        else if (seal)
            OursSeal(alg, b);
        else
            ok = OursOpen(alg, b, ct, tag);
        if (!ok) state.SkipWithError("operation failed");
        benchmark::DoNotOptimize(b.out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

void Register() {
    for (Alg alg : {kAes128, kAes256, kChaCha})
        for (bool seal : {true, false})
            for (bool peer : {false, true}) {
                // Both sides need the same name after the prefix, as in "Ours/AES-128-GCM/Seal"
                // and "OpenSSL/AES-128-GCM/Seal".
                std::string name = std::string(peer ? "OpenSSL/" : "Ours/") + kAlgNames[alg] +
                                   (seal ? "/Seal" : "/Open");
                // Captures by value: the loop variables are gone by the time the benchmark runs.
                benchmark::RegisterBenchmark(
                    name.c_str(), [=](benchmark::State& s) { Bench(s, alg, seal, peer); })
                    ->Arg(1024)
                    ->Arg(16384);
            }
}

// The comma expression calls Register during static initialisation, so the cases exist before main
// looks for them.
[[maybe_unused]] const bool gRegistered = (Register(), true);

} // namespace

ZBENCH_RATIO_MAIN_WITH("Ours/", "OpenSSL/")
