// Hand-made Brotli streams, written bit by bit by a small python encoder and
// judged by python's brotli module (the reference decoder): the context
// lookup of every mode and byte value, all 121 word transforms on ASCII and
// multi-byte words, dictionary references at the edge of the window, and the
// refusals the format asks for.
#include "../decode/ZCodecCorpus.h"
#include "ZBrotli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds Brotli streams bit by bit, lowest bit first, and holds ZBrotliDecode to the verdict of
// python's brotli module. In the script, judge decompresses each stream: if that works, the output
// becomes a new sample and the stream is recorded as "ok" with its index, otherwise it is recorded
// as "fail". The first test replays those records; the second needs no python and uses short byte
// vectors with fixed results.
const char* const kStreamsScript = R"PY(
import brotli
class W:
    def __init__(s): s.b = []
    def put(s, v, n):
        for i in range(n): s.b.append((v >> i) & 1)
    def align(s):
        while len(s.b) % 8: s.b.append(0)
    def raw(s, data):
        s.align()
        for x in data: s.put(x, 8)
    def out(s):
        s.align()
        return bytes(sum(s.b[i + j] << j for j in range(8)) for i in range(0, len(s.b), 8))
def varlen8(w, v):
    if v == 0: w.put(0, 1); return
    n = v.bit_length() - 1; w.put(1, 1); w.put(n, 3); w.put(v - (1 << n), n)
def simple(w, syms, bits):
    w.put(1, 2); w.put(len(syms) - 1, 2)
    for s in syms: w.put(s, bits)
def raw_block(w, data, last=False):
    w.put(0, 1); w.put(0, 2); w.put(len(data) - 1, 16); w.put(1, 1); w.raw(data)
def header(w, mlen, mode=0, literal_trees=None):
    w.put(1, 1); w.put(0, 1); w.put(0, 2); w.put(mlen - 1, 16)
    w.put(0, 1); w.put(0, 1); w.put(0, 1)  # one block type per category
    w.put(0, 2); w.put(0, 4); w.put(mode, 2)
def identity_map64(w):
    varlen8(w, 63); w.put(0, 1)
    w.put(0, 2)  # complex code whose code-length code has one symbol: 6
    for _ in range(7): w.put(0, 2)
    w.put(7, 4)
    for _ in range(10): w.put(0, 2)
    for k in range(64): w.put(int('{:06b}'.format(k)[::-1], 2), 6)
    w.put(0, 1)
def context_probe(mode, p2, p1):
    w = W(); w.put(0, 1); raw_block(w, [p2, p1])
    header(w, 1, mode); identity_map64(w); varlen8(w, 0)
    for k in range(64): simple(w, [k], 8)
    simple(w, [8], 10); simple(w, [0], 6)
    return w.out()
def distance_code(d):
    for code in range(16, 64):
        bits = 1 + ((code - 16) >> 1); offset = ((2 + ((code - 16) & 1)) << bits) - 4
        if offset + 1 <= d < offset + 1 + (1 << bits): return code, d - offset - 1, bits
def copy_code(n):
    base = [2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 18, 22, 30]
    extra = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3]
    for c in range(len(base)):
        if base[c] <= n < base[c] + (1 << extra[c]): return c, n - base[c], extra[c]
def command(insert_code, ccode):
    cell = 128 if ccode < 8 else 192
    return cell + (insert_code << 3) + (ccode & 7)
# One meta-block: `literals` (one literal tree per byte value is overkill: a
# run of one repeated byte), then a copy of `length` at distance d.
def copy_stream(mlen, length, d, lead=b'', wbits16=True):
    w = W(); w.put(0, 1)
    if lead: raw_block(w, list(lead))
    header(w, mlen); varlen8(w, 0); varlen8(w, 0)
    simple(w, [0], 8)
    c, cx, cbits = copy_code(length)
    simple(w, [command(0, c)], 10)
    dc, dx, dbits = distance_code(d)
    simple(w, [dc], 6)
    w.put(cx, cbits); w.put(dx, dbits)
    return w.out()
def judge(name, stream):
    try:
        out = brotli.decompress(stream)
    except brotli.error:
        rec(name, 'fail', 0, stream); return None
    samples.append(out); rec(name + '-expected', 'plain', len(samples) - 1, out)
    rec(name, 'ok', len(samples) - 1, stream)
    return out
for mode in range(4):
    for b in range(256):
        judge('context-m%d-last%d' % (mode, b), context_probe(mode, 0, b))
        judge('context-m%d-before%d' % (mode, b), context_probe(mode, b, 0))
def word_stream(length, index, transform, mlen):
    nbits = [0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10, 9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5][length]
    return copy_stream(mlen, length, 1 + (transform << nbits) + index)
def word(length, index, transform):
    for mlen in range(1, 48):
        try:
            out = brotli.decompress(word_stream(length, index, transform, mlen))
            return mlen, out
        except brotli.error:
            pass
    return None, None
plain = [word(n, 0, 0)[1] for n in range(4, 25)]
def find(length, test):
    for i in range(0, 1 << 10, 7):
        mlen, out = word(length, i, 0)
        if out is not None and test(out): return i
picks = [(4, 0), (9, 0), (24, 31), (5, find(5, lambda w: 0xc0 <= w[0] < 0xe0)),
         (8, find(8, lambda w: 0xc0 <= w[0] < 0xe0)), (6, find(6, lambda w: w[0] >= 0xe0))]
for length, index in picks:
    for t in range(121):
        mlen, out = word(length, index, t)
        judge('word-%d-%d-t%d' % (length, index, t), word_stream(length, index, t, mlen or 1))
for length in range(4, 25):
    judge('word-len%d-t0' % length, word_stream(length, 0, 0, length))
judge('word-transform-121', word_stream(4, 0, 121, 4))
# Distances: exactly the bytes produced copies from the first byte; one more
# turns into a dictionary reference.
judge('copy-at-reach', copy_stream(4, 4, 4, b'abcd'))
judge('copy-past-reach', copy_stream(4, 4, 5, b'abcd'))
judge('copy-longer-than-mlen', copy_stream(3, 4, 4, b'abcd'))
w = W(); w.put(0, 1); header(w, 1); varlen8(w, 0); varlen8(w, 0); simple(w, [7, 7], 8)
judge('simple-code-duplicate-symbols', w.out())
w = W(); w.put(0, 1); header(w, 1); varlen8(w, 0); varlen8(w, 0); simple(w, [300], 8)
judge('simple-code-symbol-too-large', w.out() + b'\0' * 8)
w = W(); w.put(0, 1); w.put(0, 1); w.put(3, 2); w.put(0, 1); w.put(1, 2); w.put(2, 8); w.raw(b'xyz')
raw_block(w, b'hi'); w.put(1, 1); w.put(1, 1)
judge('metadata-then-raw', w.out())
)PY";

// A context probe emits two raw bytes, then one literal whose 64 trees each hold a single symbol,
// their own number, so the third output byte is the context that the decoder picked. A word stream
// starts with no output, so its distance can only mean a dictionary word: 1 + (transform << nbits)
// + index. For four-letter words nbits is 10, so transform 121 gives 1 + 121 * 1024 = 123905, the
// first distance past the 121 transforms.
TEST(ZBrotliStreams, AgreeWithTheReferenceDecoder) {
    const ZCodecCorpus& c = ZSharedCodecCorpus(kStreamsScript);
    // The script judges 2048 context probes, 726 transformed words, 21 plain words and 8 single
    // cases minus the one counted below as transform 121, so the bound sits just under the real
    // total: change it together with the script.
    ASSERT_GT(c.streams.size(), 2800u);
    int failures = 0;
    for (const ZCodecRecord& r : c.streams) {
        ZBytes out;
        ZDecodeStatus st = ZBrotliDecode(r.data.data(), int32_t(r.data.size()), 0, &out);
        // For a "fail" record the sample index is a mere 0 and is not looked at. For the others
        // both the status and the bytes must agree.
        bool ok = r.kind == "fail"
                      ? st == ZDecodeStatus::Malformed
                      : st == ZDecodeStatus::Done && ZBytesText(out) == c.samples[size_t(r.sample)];
        EXPECT_TRUE(ok) << r.name << ": " << ZDecodeStatusName(st);
        // One broken table can fail hundreds of probes, so the loop gives up after the 21st
        // failure.
        if (!ok && ++failures > 20) break;
    }
}

TEST(ZBrotliStreams, PublishedByteVectors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        ZDecodeStatus status;
        std::string output;
    };
    // Bits are read from the lowest up. 0x06 is a 0 for the 16-bit window, then two 1s for "last"
    // and "empty". In 0x20 0x00 0x10 the window bit, the "last" bit and two size bits are 0; the
    // next 16 bits hold 2, the length minus one, so three bytes follow; the 1 in 0x10 marks them
    // as uncompressed. The rest of that byte is padding, and 0x03 ends the stream.
    const Case cases[] = {
        {"WBITS 16, last and empty", {0x06}, ZDecodeStatus::Done, ""},
        {"uncompressed abc, then last and empty",
         {0x20, 0x00, 0x10, 0x61, 0x62, 0x63, 0x03},
         ZDecodeStatus::Done,
         "abc"},
        {"bytes after the last meta-block", {0x06, 0xff, 0x00}, ZDecodeStatus::Done, ""},
        {"large-window marker", {0x11, 0x03}, ZDecodeStatus::Malformed, ""},
        {"uncompressed block cut short", {0x20, 0x00, 0x10, 0x61}, ZDecodeStatus::Malformed, ""},
        {"empty input", {}, ZDecodeStatus::Malformed, ""},
    };
    for (const Case& c : cases) {
        ZBytes out;
        EXPECT_EQ(ZBrotliDecode(c.input.data(), int32_t(c.input.size()), 0, &out), c.status)
            << c.name;
        // The refused inputs expect "", so a decoder that leaves the bytes of a shortened block
        // behind fails here.
        EXPECT_EQ(ZBytesText(out), c.output) << c.name;
        // ZBrotliDecompress returns only bytes, so a malformed stream and a valid empty one look
        // the same to its caller: both are empty.
        EXPECT_TRUE(ZBrotliDecompress(c.input.data(), int32_t(c.input.size()), 0).Equals(out))
            << c.name;
    }
    // This is the valid empty stream from the table, so the negative maximum alone must cause the
    // refusal.
    uint8_t one = 6;
    ZBytes out;
    EXPECT_EQ(ZBrotliDecode(&one, 1, -1, &out), ZDecodeStatus::Malformed);
    // A null pointer with a length of 1 must be refused before a byte is read.
    EXPECT_EQ(ZBrotliDecode(nullptr, 1, 0, &out), ZDecodeStatus::Malformed);
}

} // namespace
