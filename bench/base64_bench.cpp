// Base64 decoding and encoding against OpenSSL's EVP_DecodeBlock and
// EVP_EncodeBlock (the fastest whole-buffer codec Debian ships; libb64 is a
// slower streaming loop), and decoding against a plain scalar loop (one table
// lookup and shift per character, no white space or alphabet handling).
#include "ZBase64.h"
#include "ZBenchRatio.h"
#include "ZBytes.h"

#include <openssl/evp.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Times whole-buffer decoding of text our own encoder made from pseudo-random bytes, and encoding
// of a constant fill. The generator has a fixed seed, so for a given size every decoder gets the
// same text. Our decoder is registered twice, once beside each peer it is compared with. Decode
// rates count characters of text, encode rates count raw bytes.
std::string EncodedText(size_t bytes) {
    std::mt19937 rng(2);
    std::vector<uint8_t> data(bytes);
    for (auto& b : data)
        b = uint8_t(rng());
    std::string text(size_t(ZBase64EncodedLength(int64_t(bytes))), '\0');
    ZBase64Encode(data.data(), int32_t(bytes), text.data());
    return text;
}

// Collects six bits per character and emits a byte whenever eight are there. For "TWFu", T is 19
// and W is 22, so acc is 1238 with 12 bits; 1238 >> 4 is 77, the letter M, and 4 bits wait for the
// next character. The caller provides the room in out.
size_t PlainDecode(const std::string& text, uint8_t* out) {
    // Built on the first call and kept. Characters outside the alphabet stay 0, the same value as
    // 'A', so bad input is not noticed.
    static const auto table = [] {
        std::vector<uint8_t> t(256, 0);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; i++)
            t[uint8_t(alphabet[i])] = uint8_t(i);
        return t;
    }();
    uint32_t acc = 0;
    int bits = 0;
    size_t o = 0;
    for (char c : text) {
        // Padding ends the text and leftover bits are dropped: "TQ==" gives one byte, 77, and
        // leaves 4 unused bits.
        if (c == '=') break;
        // No mask is needed: at most 12 bits are pending, older ones move out at the top, and the
        // cast to uint8_t below keeps only the low eight.
        acc = acc << 6 | table[uint8_t(c)];
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[o++] = uint8_t(acc >> bits);
        }
    }
    return o;
}

void BM_Decode_ours(benchmark::State& state) {
    std::string text = EncodedText(size_t(state.range(0)));
    ZBytes out;
    for (auto _ : state) {
        ZBytes::FromBase64(text.data(), text.size(), false, &out);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_Decode_peer(benchmark::State& state) {
    std::string text = EncodedText(size_t(state.range(0)));
    std::vector<uint8_t> out(text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainDecode(text, out.data()));
        // Makes the compiler treat the bytes written to out as read; otherwise only the returned
        // count would be kept alive.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_Decode_openssl(benchmark::State& state) {
    std::string text = EncodedText(size_t(state.range(0)));
    // EVP_DecodeBlock writes three bytes for every four characters, padding included as zeros:
    // 4096 bytes become 5464 characters and come back as 4098 bytes. A buffer as long as the text
    // covers that.
    std::vector<uint8_t> out(text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(
            out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_Encode_openssl(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)), 0x5a);
    // One byte more than the text, for the terminating NUL that EVP_EncodeBlock writes.
    std::string text(size_t(ZBase64EncodedLength(state.range(0))) + 1, '\0');
    for (auto _ : state) {
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(),
                        int(data.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Encode_ours(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)), 0x5a);
    std::string text(size_t(ZBase64EncodedLength(state.range(0))), '\0');
    for (auto _ : state) {
        ZBase64Encode(data.data(), int32_t(data.size()), text.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

// The argument is the number of raw bytes, not the length of the text to decode.
BENCHMARK(BM_Decode_ours)->Name("Base64Decode/openssl/ours")->Arg(48)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Decode_openssl)->Name("Base64Decode/openssl/peer")->Arg(48)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Decode_ours)->Name("Base64Decode/plain/ours")->Arg(48)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Decode_peer)->Name("Base64Decode/plain/peer")->Arg(48)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Encode_ours)->Name("Base64Encode/openssl/ours")->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Encode_openssl)->Name("Base64Encode/openssl/peer")->Arg(4096)->Arg(1 << 20);

ZBENCH_RATIO_MAIN()
