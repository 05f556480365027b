// TLS 1.3 record protection against OpenSSL libcrypto in the same program:
// sealing and opening one 16 KiB record per suite (ZTls13::SealBySuite /
// OpenBySuite against EVP AEAD doing the same record work: nonce from IV and
// sequence number, header as additional data, content || type, tag), and
// next to it the bare AEAD on the same bytes. The record layer meets its
// goal when its ratio is at least 0.9 times the bare AEAD's ratio.
#include "ZAesGcm.h"
#include "ZChaCha20Poly1305.h"
#include "ZTls13Record.h"

#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Times sealing and opening one record, through the record layer and through the bare AEAD, for
// both sides. Register sets up the 24 cases at start-up and Bench runs one of them: it first seals
// a record into Buffers, which gives valid input for opening and a header for the bare AEAD. A
// record is a 5-byte header, the content, a type byte and a 16-byte tag, at offsets 0, 5, 16389
// and 16390, 16406 bytes in all; the peer and bare functions address it by these offsets.
constexpr int32_t kContent = 16384;
const uint16_t kSuites[] = {0x1301, 0x1302, 0x1303};
const char* const kNames[] = {"AES-128-GCM", "AES-256-GCM", "ChaCha20-Poly1305"};

// Key, IV and sequence stay the same for a whole run, so the one sealed record can be opened again
// in each iteration. AES-128 uses only the first 16 key bytes.
struct Buffers {
    uint8_t key[32], iv[12];
    std::vector<uint8_t> content = std::vector<uint8_t>(kContent, 0x5a);
    std::vector<uint8_t> record = std::vector<uint8_t>(kContent + 22);
    std::vector<uint8_t> sealed, out = std::vector<uint8_t>(kContent + 22);
    uint64_t sequence = 7;
    Buffers() {
        for (int i = 0; i < 32; i++)
            key[i] = uint8_t(0x42 + i);
        for (int i = 0; i < 12; i++)
            iv[i] = uint8_t(0x24 + i);
    }
};

const EVP_CIPHER* PeerCipher(uint16_t suite) {
    return suite == 0x1301   ? EVP_aes_128_gcm()
           : suite == 0x1302 ? EVP_aes_256_gcm()
                             : EVP_chacha20_poly1305();
}

// One AEAD operation with its key set-up, as ours does per record.
bool PeerAead(uint16_t suite, bool seal, const uint8_t* key, const uint8_t* nonce,
              const uint8_t* aad, int aadLength, const uint8_t* in, int length, uint8_t* out,
              uint8_t* tag) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    bool ok = EVP_CipherInit_ex(ctx, PeerCipher(suite), nullptr, key, nonce, seal) == 1;
    // With a null output the bytes are taken as additional data, authenticated but not encrypted;
    // this must come before the content.
    ok = ok && EVP_CipherUpdate(ctx, nullptr, &n, aad, aadLength) == 1;
    ok = ok && EVP_CipherUpdate(ctx, out, &n, in, length) == 1;
    // When opening, the tag must be set before the final call, which checks it; when sealing, it
    // can be fetched only after that call.
    if (!seal) ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, tag) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, out + n, &n) == 1;
    if (seal) ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// XORs the sequence number, big-endian, into the last 8 of the IV's 12 bytes. Here the IV ends in
// 2f and the sequence is 7, so only the last byte changes, to 28.
void Nonce(const uint8_t* iv, uint64_t sequence, uint8_t* out) {
    memcpy(out, iv, 12);
    for (int i = 0; i < 8; i++)
        out[11 - i] ^= uint8_t(sequence >> (8 * i));
}

// The record work done with EVP: header, content || type, seal in place.
bool PeerSealRecord(uint16_t suite, Buffers& b) {
    uint8_t* r = b.record.data();
    // The length covers content, type byte and tag: 16384 + 17 = 16401, written as the bytes 40
    // 11.
    r[0] = 23, r[1] = 3, r[2] = 3, r[3] = uint8_t((kContent + 17) >> 8),
    r[4] = uint8_t(kContent + 17);
    memcpy(r + 5, b.content.data(), kContent);
    r[5 + kContent] = 23;
    uint8_t nonce[12];
    Nonce(b.iv, b.sequence, nonce);
    return PeerAead(suite, true, b.key, nonce, r, 5, r + 5, kContent + 1, r + 5, r + 6 + kContent);
}

// Open with EVP, then the padding scan and the type check.
bool PeerOpenRecord(uint16_t suite, Buffers& b) {
    const uint8_t* r = b.sealed.data();
    uint8_t nonce[12], tag[16];
    Nonce(b.iv, b.sequence, nonce);
    memcpy(tag, r + 6 + kContent, 16);
    if (!PeerAead(suite, false, b.key, nonce, r, 5, r + 5, kContent + 1, b.out.data(), tag))
        return false;
    // Zero padding would follow the type byte, so the scan goes back to the last nonzero byte.
    // This record has no padding: the scan stops at once on 23, with end at 16385. A plaintext of
    // only zeros would bring end to 0 and be refused.
    int32_t end = kContent + 1;
    while (end > 0 && b.out[size_t(end) - 1] == 0)
        end--;
    return end > 0 && b.out[size_t(end) - 1] == 23;
}

// Uses the header and content already in the buffers, without building a header, copying content
// or scanning for padding. Sealing runs in place, so each pass encrypts the output of the one
// before; the tag goes to a local array.
void BareOurs(uint16_t suite, bool seal, Buffers& b) {
    uint8_t nonce[12], tag[16] = {};
    Nonce(b.iv, b.sequence, nonce);
    uint8_t* r = b.record.data();
    if (suite == 0x1303) {
        if (seal)
            ZChaCha20Poly1305::Seal(b.key, nonce, r, 5, r + 5, kContent + 1, r + 5, tag);
        else
            ZChaCha20Poly1305::Open(b.key, nonce, b.sealed.data(), 5, b.sealed.data() + 5,
                                    kContent + 1, b.sealed.data() + 6 + kContent, b.out.data());
        return;
    }
    int32_t keyLength = suite == 0x1301 ? 16 : 32;
    if (seal)
        ZAesGcm::Seal(b.key, keyLength, nonce, 12, r, 5, r + 5, kContent + 1, r + 5, tag);
    else
        ZAesGcm::Open(b.key, keyLength, nonce, 12, b.sealed.data(), 5, b.sealed.data() + 5,
                      kContent + 1, b.sealed.data() + 6 + kContent, b.out.data());
}

void BarePeer(uint16_t suite, bool seal, Buffers& b) {
    uint8_t nonce[12], tag[16] = {};
    Nonce(b.iv, b.sequence, nonce);
    uint8_t* r = b.record.data();
    if (seal) {
        PeerAead(suite, true, b.key, nonce, r, 5, r + 5, kContent + 1, r + 5, tag);
    } else {
        memcpy(tag, b.sealed.data() + 6 + kContent, 16);
        PeerAead(suite, false, b.key, nonce, b.sealed.data(), 5, b.sealed.data() + 5, kContent + 1,
                 b.out.data(), tag);
    }
}

void Bench(benchmark::State& state, int suiteIndex, bool seal, bool peer, bool bare) {
    uint16_t suite = kSuites[suiteIndex];
    Buffers b;
    int32_t length = 0;
    ZTls13::SealBySuite(suite, b.key, b.iv, b.sequence, 23, b.content.data(), kContent,
                        b.record.data(), &length);
    // Opening reads this copy and writes to b.out, so its input stays intact for the next
    // iteration.
    b.sealed = b.record;
    for (auto _ : state) {
        bool ok = true;
        uint8_t type = 0;
        if (bare)
            peer ? BarePeer(suite, seal, b) : BareOurs(suite, seal, b);
        else if (peer)
            ok = seal ? PeerSealRecord(suite, b) : PeerOpenRecord(suite, b);
        else if (seal)
            ok = ZTls13::SealBySuite(suite, b.key, b.iv, b.sequence, 23, b.content.data(), kContent,
                                     b.record.data(), &length);
        else
            ok = ZTls13::OpenBySuite(suite, b.key, b.iv, b.sequence, b.sealed.data(),
                                     int32_t(b.sealed.size()), b.out.data(), &length, &type);
        if (!ok) state.SkipWithError("operation failed");
        benchmark::DoNotOptimize(b.record.data());
        benchmark::DoNotOptimize(b.out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kContent);
}

void Register() {
    for (int s = 0; s < 3; s++)
        for (bool bare : {false, true})
            for (bool seal : {true, false})
                for (bool peer : {false, true}) {
                    // Gives names such as Ours/record/AES-128-GCM/Seal/16384; the two sides of a
                    // pair differ only in the prefix.
                    std::string name = std::string(peer ? "OpenSSL/" : "Ours/") +
                                       (bare ? "bare-AEAD/" : "record/") + kNames[s] +
                                       (seal ? "/Seal" : "/Open") + "/16384";
                    // Captured by value: the benchmark runs after Register has returned, when the
                    // loop variables are gone.
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
                        Bench(st, s, seal, peer, bare);
                    });
                }
}

// This initialiser runs before the body of main, so the cases are registered by the time the
// benchmarks are run.
[[maybe_unused]] const bool gRegistered = (Register(), true);

} // namespace

ZBENCH_RATIO_MAIN_WITH("Ours/", "OpenSSL/")
