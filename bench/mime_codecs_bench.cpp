// The mail transfer codecs against GMime's: base64 with 76-column lines and
// quoted-printable in both directions, and encoded-word header decoding.
#include <gmime/gmime.h>

#include <random>
#include <string>
#include <vector>

#include "EMMimeHeader.h"
#include "EMMimeTransfer.h"
#include "ZBenchRatio.h"

namespace {

// The fixed seed gives the same n bytes on each call, so our codec and GMime's work on identical
// input. The cast keeps the low eight bits of each 32-bit draw.
std::vector<uint8_t> Binary(size_t n) {
    std::mt19937 rng(3);
    std::vector<uint8_t> data(n);
    for (auto& b : data)
        b = uint8_t(rng());
    return data;
}

// Mostly ASCII prose with some UTF-8 and line breaks, like a text body.
std::vector<uint8_t> Prose(size_t n) {
    // Pieces that exercise quoted-printable: a bare "=" and the bytes of non-ASCII words need
    // three-character escapes, so the two bytes of é grow to "=C3=A9", and a "\r\n" can follow a
    // word's trailing space.
    const std::string words[] = {"the ",  "quarterly ",   "report ", "\xe6\x8a\xa5\xe5\x91\x8a ",
                                 "= ",    "caf\xc3\xa9 ", "mail ",   "\r\n",
                                 "data ", "meeting "};
    std::mt19937 rng(4);
    std::string s;
    while (s.size() < n)
        s += words[rng() % std::size(words)];
    // The loop adds whole words and may run past n; the cut makes the size exact, and may land
    // inside a UTF-8 sequence or a CRLF pair.
    s.resize(n);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void BM_Base64Encode_ours(benchmark::State& state) {
    auto data = Binary(size_t(state.range(0)));
    for (auto _ : state) {
        ZString text = EMMime::EncodeBase64(data.data(), int32_t(data.size()), true);
        benchmark::DoNotOptimize(text.CStr());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64Encode_peer(benchmark::State& state) {
    auto data = Binary(size_t(state.range(0)));
    // Base64 turns three bytes into four characters, so 1 MiB needs 1,398,104 before line breaks;
    // this buffer has 2,097,216.
    std::vector<unsigned char> out(data.size() * 2 + 64); // room for any line breaks
    for (auto _ : state) {
        // GMime carries its position between calls in st and save. Resetting both makes each pass
        // a new encoding, and the close call also writes the final partial group: 1,048,576 bytes
        // leave one over after the groups of three.
        int st = 0;
        guint32 save = 0;
        benchmark::DoNotOptimize(
            g_mime_encoding_base64_encode_close(data.data(), data.size(), out.data(), &st, &save));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64Decode_ours(benchmark::State& state) {
    auto data = Binary(size_t(state.range(0)));
    ZString text = EMMime::EncodeBase64(data.data(), int32_t(data.size()), true);
    for (auto _ : state) {
        ZBytes bytes = EMMime::DecodeBase64(text.CStr(), text.Length());
        benchmark::DoNotOptimize(bytes.Data());
    }
    // Both decode benchmarks count the encoded characters read, not the bytes produced.
    state.SetBytesProcessed(state.iterations() * int64_t(text.Length()));
}

void BM_Base64Decode_peer(benchmark::State& state) {
    auto data = Binary(size_t(state.range(0)));
    ZString text = EMMime::EncodeBase64(data.data(), int32_t(data.size()), true);
    // Four characters yield at most three bytes, so a buffer of the text's length is enough.
    std::vector<unsigned char> out(size_t(text.Length()));
    for (auto _ : state) {
        int st = 0;
        guint32 save = 0;
        benchmark::DoNotOptimize(
            g_mime_encoding_base64_decode_step(reinterpret_cast<const unsigned char*>(text.CStr()),
                                               size_t(text.Length()), out.data(), &st, &save));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.Length()));
}

void BM_QpEncode_ours(benchmark::State& state) {
    auto data = Prose(size_t(state.range(0)));
    for (auto _ : state) {
        ZString text = EMMime::EncodeQuotedPrintable(data.data(), int32_t(data.size()));
        benchmark::DoNotOptimize(text.CStr());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_QpEncode_peer(benchmark::State& state) {
    auto data = Prose(size_t(state.range(0)));
    std::vector<unsigned char> out(data.size() * 4 + 64); // "=XX" and soft breaks
    for (auto _ : state) {
        // GMime's quoted-printable encoder starts at -1, meaning no character is held back from
        // earlier input. Zero would be read as a pending character, whereas the base64 and
        // decoding calls do start at 0.
        int st = -1;
        guint32 save = 0;
        benchmark::DoNotOptimize(
            g_mime_encoding_quoted_encode_close(data.data(), data.size(), out.data(), &st, &save));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_QpDecode_ours(benchmark::State& state) {
    auto data = Prose(size_t(state.range(0)));
    ZString text = EMMime::EncodeQuotedPrintable(data.data(), int32_t(data.size()));
    for (auto _ : state) {
        ZBytes bytes = EMMime::DecodeQuotedPrintable(text.CStr(), text.Length());
        benchmark::DoNotOptimize(bytes.Data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.Length()));
}

void BM_QpDecode_peer(benchmark::State& state) {
    auto data = Prose(size_t(state.range(0)));
    ZString text = EMMime::EncodeQuotedPrintable(data.data(), int32_t(data.size()));
    std::vector<unsigned char> out(size_t(text.Length()));
    for (auto _ : state) {
        int st = 0;
        guint32 save = 0;
        benchmark::DoNotOptimize(
            g_mime_encoding_quoted_decode_step(reinterpret_cast<const unsigned char*>(text.CStr()),
                                               size_t(text.Length()), out.data(), &st, &save));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.Length()));
}

// Mixes B and Q words, upper and lower case labels, two charsets and plain text. Blanks between
// neighbouring encoded words are dropped in decoding, but those around "[team]" stay; in a Q word
// "_" is a space, so the second reads "café notes".
const char kHeader[] = "Re: =?UTF-8?B?5a2j5bqm5oql5ZGK?= =?UTF-8?Q?caf=C3=A9_notes?= "
                       "=?gb2312?B?1tDOxNPKvP4=?= [team] =?utf-8?q?ready=3F?=";

void BM_HeaderDecode_ours(benchmark::State& state) {
    for (auto _ : state) {
        ZString text = EMMime::DecodeRfc2047(kHeader);
        benchmark::DoNotOptimize(text.CStr());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(sizeof kHeader - 1));
}

void BM_HeaderDecode_peer(benchmark::State& state) {
    // GMime must be initialised before use; doing it ahead of the loop leaves it out of the
    // timing.
    g_mime_init();
    for (auto _ : state) {
        char* text = g_mime_utils_header_decode_text(nullptr, kHeader);
        benchmark::DoNotOptimize(text);
        // The caller owns the returned string. Freeing it per pass keeps memory flat and matches
        // our side, whose string is also destroyed per pass.
        g_free(text);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(sizeof kHeader - 1));
}

} // namespace

BENCHMARK(BM_Base64Encode_ours)->Name("MimeBase64Encode/ours")->Arg(1 << 20);
BENCHMARK(BM_Base64Encode_peer)->Name("MimeBase64Encode/peer")->Arg(1 << 20);
BENCHMARK(BM_Base64Decode_ours)->Name("MimeBase64Decode/ours")->Arg(1 << 20);
BENCHMARK(BM_Base64Decode_peer)->Name("MimeBase64Decode/peer")->Arg(1 << 20);
BENCHMARK(BM_QpEncode_ours)->Name("MimeQpEncode/ours")->Arg(1 << 20);
BENCHMARK(BM_QpEncode_peer)->Name("MimeQpEncode/peer")->Arg(1 << 20);
BENCHMARK(BM_QpDecode_ours)->Name("MimeQpDecode/ours")->Arg(1 << 20);
BENCHMARK(BM_QpDecode_peer)->Name("MimeQpDecode/peer")->Arg(1 << 20);
// The header is a fixed string, so there is no size argument.
BENCHMARK(BM_HeaderDecode_ours)->Name("MimeHeaderDecode/ours");
BENCHMARK(BM_HeaderDecode_peer)->Name("MimeHeaderDecode/peer");

ZBENCH_RATIO_MAIN()
